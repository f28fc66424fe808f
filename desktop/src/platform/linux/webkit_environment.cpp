// The webview library's and GTK's environment: set here, kept from the programs this one opens.
#include "platform/linux/webkit_environment.h"

#include <cstdlib>

namespace zephrune::platform::gtk {

namespace {

// Whether choose_webview_compositing() set each variable (a value the person set is passed on).
bool g_compositing_set_here = false;
bool g_gl_set_here = false;

// Sets the variable unless it is set already; answers whether it set it.
bool set_unless_present(const char* name, const char* value) {
  return std::getenv(name) == nullptr && ::setenv(name, value, /*overwrite=*/0) == 0;
}

}  // namespace

void choose_webview_compositing(bool accelerated) {
  if (accelerated) return;
  if (set_unless_present(kDisableCompositingVariable, "1")) g_compositing_set_here = true;
  // Nothing in the window draws with GL then, so GTK need not look for it when it opens the
  // display: that look loads Mesa's driver and LLVM, about 40 ms of the start.
  if (set_unless_present(kGtkGlVariable, "disable")) g_gl_set_here = true;
}

bool gtk_looks_for_gl() {
  // Read as GTK reads it: a list of flags, in any case.
  const GDebugKey disable{"disable", 1};
  return g_parse_debug_string(std::getenv(kGtkGlVariable), &disable, 1) == 0;
}

GRefPtr<GAppLaunchContext> launch_context_for_others() {
  auto context = adopt(g_app_launch_context_new());
  if (g_compositing_set_here) g_app_launch_context_unsetenv(context.get(), kDisableCompositingVariable);
  if (g_gl_set_here) g_app_launch_context_unsetenv(context.get(), kGtkGlVariable);
  return context;
}

GStrvPtr environment_for_others() {
  gchar** environment = g_get_environ();
  if (g_compositing_set_here) environment = g_environ_unsetenv(environment, kDisableCompositingVariable);
  if (g_gl_set_here) environment = g_environ_unsetenv(environment, kGtkGlVariable);
  return GStrvPtr(environment);
}

}  // namespace zephrune::platform::gtk
