// Run-time loading of the webview library and its HTTP-types companion.
#include "platform/linux/webkit_loader.h"

#include <dlfcn.h>

#include <cassert>

namespace zephrune::platform::gtk {

namespace {

WebKitApi g_api;

bool load_all() {
  // Lookups through the handle also search the library's own dependencies (libsoup, JavaScriptCore).
  void* handle = dlopen(kWebKitLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  bool complete = true;
#define ZEPHRUNE_LOAD(name)                                                        \
  g_api.name = reinterpret_cast<decltype(g_api.name)>(dlsym(handle, #name)); \
  complete = complete && g_api.name != nullptr;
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
