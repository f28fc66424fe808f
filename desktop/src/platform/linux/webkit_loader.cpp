// Run-time loading of the webview library and its HTTP-types companion.
#include "platform/linux/webkit_loader.h"

#include <gmodule.h>

#include <cassert>

namespace zephrune::platform::gtk {

namespace {

WebKitApi g_api;

bool load_all() {
  // Through GModule, not dlopen() itself: libsoup's initialiser opens a module while it loads,
  // and GModule's lock must be taken before the dynamic loader's, as GTK's own module loading on
  // the main thread takes them, or the two threads can each wait for the other's lock.
  // Lookups through the handle also search the library's own dependencies (libsoup, JavaScriptCore).
  GModule* module = g_module_open(kWebKitLibrary, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (module == nullptr) return false;
  bool complete = true;
#define ZEPHRUNE_LOAD(name)                                                                \
  {                                                                                        \
    gpointer address = nullptr;                                                            \
    complete = g_module_symbol(module, #name, &address) && address != nullptr && complete; \
    g_api.name = reinterpret_cast<decltype(g_api.name)>(address);                          \
  }
  ZEPHRUNE_WEBKIT_FUNCTIONS(ZEPHRUNE_LOAD)
#undef ZEPHRUNE_LOAD
  return complete;
}

}  // namespace

const WebKitApi* load_webkit() {
  static const bool loaded = load_all();
  return loaded ? &g_api : nullptr;
}

const WebKitApi& webkit() {
  assert(load_webkit() != nullptr && "the webview library is used only after it was found");
  return g_api;
}

}  // namespace zephrune::platform::gtk
