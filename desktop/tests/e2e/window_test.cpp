// The real window under Xvfb: its size, the embedded page, closing, and the stored profile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "e2e/harness.h"

namespace zephrune::e2e {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  std::vector<std::string> env() const { return {"XDG_DATA_HOME=" + (home.path() / "data").string()}; }

  TempDir home;
  Display display;
};

TEST_F(WindowTest, OpensAtItsSizeShowsThePageAndClosesWithZero) {
  Process app({kBinary}, env(), home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();

  const auto size = display.geometry(*window);
  EXPECT_EQ(size.width, 1100);
  EXPECT_EQ(size.height, 760);
  const auto min = display.min_size(*window);
  ASSERT_TRUE(min.has_value());
  EXPECT_EQ(min->width, 720);
  EXPECT_EQ(min->height, 520);

  // The page's light background (#f8fafc) fills the corner once the embedded page has rendered.
  EXPECT_TRUE(display.wait_for_pixel(*window, 4, 4, 0xf8fafc, 20s)) << std::hex << display.pixel(*window, 4, 4);

  // Files dropped on the window are taken by the shell, not by the webview, which would leave
  // the page for the file.
  EXPECT_EQ(display.drag_files(*window, 550, 300, "file:///etc/hostname\r\n", /*drop=*/true),
            std::optional<bool>(true));
  EXPECT_TRUE(display.wait_for_pixel(*window, 4, 4, 0xf8fafc, 5s));

  display.close(*window);
  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value()) << "the process did not end after its window was closed";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0) << app.stderr_text();
}

TEST_F(WindowTest, ProfileFolderIsPrivateAndLocalStorageSurvivesARestart) {
  for (const std::uint32_t expected : {0xff0000u, 0x00ff00u}) {
    Process app({kFixtureBinary}, env(), home.path());
    const auto window = display.find_window("Zephrune", app.pid(), 20s);
    ASSERT_TRUE(window.has_value()) << app.stderr_text();
    EXPECT_TRUE(display.wait_for_pixel(*window, 700, 700, expected, 20s))
        << std::hex << display.pixel(*window, 700, 700) << " wanted " << expected;
    display.close(*window);
    const auto status = app.wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
  }
  struct stat info {};
  ASSERT_EQ(stat((home.path() / "data" / "com.zephrune.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(WindowTest, WithoutHomeTheProfileIsInThePasswordDatabasesHomeOrSaidToBeLost) {
  // HOME unset and XDG_DATA_HOME unset: the profile goes under the home folder that the password
  // database names (a test folder here), so the stored value is found again on the next start.
  const std::filesystem::path passwd_home = home.path() / "passwd-home";
  const std::vector<std::string> without_home = {"HOME", "XDG_DATA_HOME", preload(ZEPHRUNE_PASSWD_HOME_LIBRARY, home)};
  const auto start = [&](const std::string& passwd_entry, std::uint32_t expected) {
    std::vector<std::string> environment = without_home;
    environment.push_back("ZEPHRUNE_TEST_PASSWD_HOME=" + passwd_entry);
    Process app({kFixtureBinary}, environment, home.path());
    const auto window = display.find_window("Zephrune", app.pid(), 20s);
    if (!window) return ::testing::AssertionFailure() << "no window: " << app.stderr_text();
    if (!display.wait_for_pixel(*window, 700, 700, expected, 20s)) {
      return ::testing::AssertionFailure() << std::hex << display.pixel(*window, 700, 700) << " wanted " << expected;
    }
    display.close(*window);
    const auto status = app.wait(20s);
    if (!status || status->code != 0)
      return ::testing::AssertionFailure() << "did not end with 0: " << app.stderr_text();
    return ::testing::AssertionSuccess() << app.stderr_text();
  };
  EXPECT_TRUE(start(passwd_home.string(), 0xff0000));
  EXPECT_TRUE(start(passwd_home.string(), 0x00ff00));
  EXPECT_TRUE(std::filesystem::is_directory(passwd_home / ".local/share/com.zephrune.desktop"));

  // No home anywhere: the program says so and runs with a profile that is not kept.
  for (int run = 0; run < 2; ++run) {
    const auto started = start("", 0xff0000);
    EXPECT_TRUE(started);
    EXPECT_NE(std::string(started.message())
                  .find("could not find the user's data folder: the page's settings will not be kept after this run\n"),
              std::string::npos)
        << started.message();
  }
}

}  // namespace
}  // namespace zephrune::e2e
