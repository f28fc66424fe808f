// The webview library's environment: set here, kept from the programs this one opens.
#include "platform/linux/webkit_environment.h"

#include <cstdlib>

namespace zephrune::platform::gtk {

namespace {

// Whether choose_webview_compositing() set the variable (a value the person set is passed on).
bool g_set_here = false;

}  // namespace

void choose_webview_compositing(bool accelerated) {
  if (accelerated || std::getenv(kDisableCompositingVariable) != nullptr) return;
  g_set_here = ::setenv(kDisableCompositingVariable, "1", /*overwrite=*/0) == 0;
}

GRefPtr<GAppLaunchContext> launch_context_for_others() {
  auto context = adopt(g_app_launch_context_new());
  if (g_set_here) g_app_launch_context_unsetenv(context.get(), kDisableCompositingVariable);
  return context;
}

GStrvPtr environment_for_others() {
  gchar** environment = g_get_environ();
  return GStrvPtr(g_set_here ? g_environ_unsetenv(environment, kDisableCompositingVariable) : environment);
}

}  // namespace zephrune::platform::gtk
