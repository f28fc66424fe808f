// The webview library's and GTK's drawing variables: set for this process, kept from the programs it opens.
#include "platform/linux/webkit_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zephrune::platform::gtk {
namespace {

// Each variable with the value that painting on the CPU gives it and one a person might choose.
struct Variable {
  const char* name;
  const char* ours;
  const char* theirs;
};
constexpr Variable kVariables[] = {{kDisableCompositingVariable, "1", "0"}, {kGtkGlVariable, "disable", "gles"}};

std::optional<std::string> value_in(gchar** environment, const char* name) {
  const gchar* value = g_environ_getenv(environment, name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> passed_on(const char* name) { return value_in(environment_for_others().get(), name); }

std::optional<std::string> passed_to_launched(const char* name) {
  return value_in(GStrvPtr(g_app_launch_context_get_environment(launch_context_for_others().get())).get(), name);
}

// One test, in this order: the first call that sets a variable is remembered for the process.
TEST(WebkitEnvironment, SetsTheVariablesOnlyToPaintAndOnlyForThisProcess) {
  for (const Variable& v : kVariables) ::unsetenv(v.name);
  choose_webview_compositing(/*accelerated=*/true);
  for (const Variable& v : kVariables) EXPECT_EQ(std::getenv(v.name), nullptr) << v.name;

  // A value the person chose stays, and goes on to the programs this one opens.
  for (const Variable& v : kVariables) ::setenv(v.name, v.theirs, /*overwrite=*/1);
  choose_webview_compositing(/*accelerated=*/false);
  for (const Variable& v : kVariables) {
    EXPECT_STREQ(std::getenv(v.name), v.theirs) << v.name;
    EXPECT_EQ(passed_on(v.name), v.theirs) << v.name;
  }

  for (const Variable& v : kVariables) ::unsetenv(v.name);
  choose_webview_compositing(/*accelerated=*/false);
  for (const Variable& v : kVariables) {
    EXPECT_STREQ(std::getenv(v.name), v.ours) << v.name;
    EXPECT_EQ(passed_on(v.name), std::nullopt) << v.name;
    EXPECT_EQ(passed_to_launched(v.name), std::nullopt) << v.name;
    ::unsetenv(v.name);
  }
}

TEST(WebkitEnvironment, ReadsWhetherGtkLooksForGlAsGtkDoes) {
  const struct {
    const char* value;
    bool looks;
  } cases[] = {{nullptr, true},         {"", true},         {"gles", true},    {"disable", false},
               {"gles,disable", false}, {"DISABLE", false}, {"disabled", true}};
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      ::unsetenv(kGtkGlVariable);
    } else {
      ::setenv(kGtkGlVariable, c.value, /*overwrite=*/1);
    }
    EXPECT_EQ(gtk_looks_for_gl(), c.looks) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv(kGtkGlVariable);
}

}  // namespace
}  // namespace zephrune::platform::gtk
