// A machine without the webview library: the error dialog, its link, then the fatal end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "e2e/harness.h"

namespace zephrune::e2e {
namespace {

constexpr char kLibraryPath[] = "/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0";

TEST(MissingRuntime, ShowsTheDialogOpensItsLinkAndEndsWithTheFatalError) {
  // Hiding the library takes a private mount namespace, which user namespaces give without root.
  if (std::system("unshare -Urm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "this kernel refuses user namespaces (unshare -Urm), so the library cannot be hidden";
  }
  TempDir home;
  StandInHandler handler(home.path());
  Display display;
  // Hide the library from this one process only: an empty file in its place fails to load.
  Process app({"unshare", "-Urm", "sh", "-c", "mount --bind /dev/null \"$1\" && exec \"$0\"", kBinary, kLibraryPath},
              handler.env(), home.path());

  const auto dialog = display.find_window("Error", app.pid(), 20s);
  ASSERT_TRUE(dialog.has_value()) << app.stderr_text();
  EXPECT_FALSE(display.has_window("Zephrune", app.pid()));

  // The link is the dialog's first focusable item; activating it leaves the dialog open. The
  // dialog is plain GTK: it takes the focus before the keys that the X server sends after it.
  ASSERT_TRUE(display.focus(*dialog));
  display.key("Tab");
  display.key("Return");
  ASSERT_TRUE(eventually([&] { return !handler.opened().empty(); }, 10s));
  EXPECT_EQ(handler.opened(), (std::vector<std::string>{"https://webkitgtk.org/"}));
  EXPECT_TRUE(display.has_window("Error", app.pid()));

  display.key("Escape");
  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGABRT);
  const std::string err = app.stderr_text();
  EXPECT_NE(err.find("\nthread 'main' ("), std::string::npos) << err;
  EXPECT_NE(err.find(") panicked at "), std::string::npos) << err;
  EXPECT_NE(err.find(":\nFailed to setup app: runtime error: Could not find the webview runtime, make sure it is "
                     "installed\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(display.has_window("Zephrune", app.pid()));
}

}  // namespace
}  // namespace zephrune::e2e
