// The webview library's compositing variable: set for this process, kept from the programs it opens.
#include "platform/linux/webkit_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zephrune::platform::gtk {
namespace {

std::optional<std::string> value_in(gchar** environment) {
  const gchar* value = g_environ_getenv(environment, kDisableCompositingVariable);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> passed_on() { return value_in(environment_for_others().get()); }

std::optional<std::string> passed_to_launched() {
  return value_in(GStrvPtr(g_app_launch_context_get_environment(launch_context_for_others().get())).get());
}

// One test, in this order: the first call that sets the variable is remembered for the process.
TEST(WebkitEnvironment, SetsTheVariableOnlyToPaintAndOnlyForThisProcess) {
  ::unsetenv(kDisableCompositingVariable);
  choose_webview_compositing(/*accelerated=*/true);
  EXPECT_EQ(std::getenv(kDisableCompositingVariable), nullptr);

  // A value the person chose stays, and goes on to the programs this one opens.
  ::setenv(kDisableCompositingVariable, "0", /*overwrite=*/1);
  choose_webview_compositing(/*accelerated=*/false);
  EXPECT_STREQ(std::getenv(kDisableCompositingVariable), "0");
  EXPECT_EQ(passed_on(), "0");

  ::unsetenv(kDisableCompositingVariable);
  choose_webview_compositing(/*accelerated=*/false);
  EXPECT_STREQ(std::getenv(kDisableCompositingVariable), "1");
  EXPECT_EQ(passed_on(), std::nullopt);
  EXPECT_EQ(passed_to_launched(), std::nullopt);
  ::unsetenv(kDisableCompositingVariable);
}

}  // namespace
}  // namespace zephrune::platform::gtk
