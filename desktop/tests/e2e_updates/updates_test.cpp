// In-app updates in the real program: the maker's site (an HTTPS feed on loopback, port 443)
// offers a newer release; the page's banner offers it; installing downloads the package,
// verifies its minisign signature, puts it in place of the running AppImage and starts it. A
// program installed from the Debian package sends the person to the download page instead.
// Runs inside e2e/tls/with_test_trust.sh, where zephrune.com is this machine.
// Before the X headers, whose Status macro would otherwise rename our result type.
#include "util/base64.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/peer.h"

namespace zephrune::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kAccent = 0x4f46e5;
constexpr std::uint32_t kDanger = 0xdc2626;

std::string base64_of_file(const fs::path& path) { return util::base64_encode(std::string_view(read_file(path))); }

void run(std::vector<std::string> argv, const TempDir& dir) {
  Process process(std::move(argv), {}, dir.path());
  const auto status = process.wait(30s);
  ASSERT_TRUE(status && status->exited && status->code == 0) << process.stderr_text();
}

// A release package shaped as an AppImage: a real program with the AppImage mark at offset 8.
fs::path make_appimage(const TempDir& dir, bool runnable) {
  std::string bytes = runnable ? read_file(ZEPHRUNE_RELEASED_APPIMAGE) : std::string(4096, '\x55');
  bytes.replace(0, 11,
                std::string("\x7f"
                            "ELF\x02\x01\x01\x00"
                            "AI\x02",
                            11));
  const fs::path path = dir.path() / "Zephrune-0.3.0.AppImage";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class Updates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("ZEPHRUNE_TEST_TLS_DIR"), nullptr) << "run under desktop/tests/e2e/tls/with_test_trust.sh";
    fs::create_directories(kArtifactDir);
    // A signing key made for this test with Debian's minisign.
    run({"minisign", "-G", "-W", "-p", (home.path() / "test.pub").string(), "-s", (home.path() / "test.key").string()},
        home);
    // The AppImage that is running: a file in a folder of the user's own.
    fs::create_directories(running.parent_path());
    std::ofstream(running) << "the running release";
    fs::permissions(running, fs::perms::owner_all);
  }

  // Publishes `package`, signed for 0.3.0, as the release the feed offers.
  void publish(const fs::path& package) {
    run({"minisign", "-S", "-s", (home.path() / "test.key").string(), "-m", package.string(), "-t", "version:0.3.0"},
        home);
    const nlohmann::json release = {{"version", "0.3.0"},
                                    {"notes", "Faster search"},
                                    {"pub_date", "2026-12-01T08:00:00Z"},
                                    {"platforms",
                                     {{"linux-x86_64",
                                       {{"url", "https://zephrune.com/download/Zephrune-0.3.0.AppImage"},
                                        {"signature", base64_of_file(package.string() + ".minisig")}}}}}};
    std::ofstream(home.path() / "routes.json") << nlohmann::json{
        {"/download/latest/update-linux-x86_64.json",
         {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", release.dump()}}},
        {"/download/Zephrune-0.3.0.AppImage",
         {{"status", 200},
          {"file", package.string()},
          {"parts", 3}}}}.dump();
    feed = std::make_unique<NodePeer>(
        std::string(kSourceDir) + "/desktop/tests/e2e/feed_server.mjs",
        std::vector<std::string>{"--routes", (home.path() / "routes.json").string(), "--port", "443"}, home);
    ASSERT_EQ(feed->port(), 443);
  }

  // The program with the test key, run as the AppImage at `running` runs it: marked as one by
  // its packager, from the folder where the AppImage runtime mounted it ($APPDIR). Without
  // `from_appimage`, a plain build that merely inherited $APPIMAGE from an AppImage program.
  std::unique_ptr<Process> start_appimage(bool from_appimage = true, bool record_start = true) {
    auto env = handler.env();
    env.push_back("ZEPHRUNE_E2E_UPDATER_PUBKEY=" + base64_of_file(home.path() / "test.pub"));
    env.push_back("APPIMAGE=" + running.string());
    // Without the record's place, the new release ends at once with a failure.
    if (record_start) env.push_back("ZEPHRUNE_E2E_STARTED=" + started.string());
    if (!from_appimage) {
      return std::make_unique<Process>(std::vector<std::string>{kUpdaterFixtureBinary, "--minimized"}, env,
                                       home.path());
    }
    const fs::path mount = home.path() / "mount";
    const fs::path program = mount / "usr" / "bin" / "zephrune-desktop";
    fs::create_directories(program.parent_path());
    copy_with_installer_kind(kUpdaterFixtureBinary, program, "APP");
    env.push_back("APPDIR=" + mount.string());
    return std::make_unique<Process>(std::vector<std::string>{program.string(), "--minimized"}, env, home.path());
  }

  // After a failed install: the banner turns to the failure, written in the danger colour, the
  // window stays, and the running release is where it was.
  void expect_the_failure_in_the_banner(Process& app, Window window, const std::string& picture) {
    ASSERT_TRUE(eventually([&] { return banner_shows(window, kDanger); }, 30s)) << app.stderr_text();
    display.save_png(window, fs::path(kArtifactDir) / picture);
    EXPECT_FALSE(app.wait(0ms).has_value()) << "the program ended";
    EXPECT_TRUE(display.has_window("Zephrune", app.pid()));
    EXPECT_EQ(read_file(running), "the running release");
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(running.parent_path())) beside.push_back(entry.path());
    EXPECT_EQ(beside, std::vector<fs::path>{running});
    display.close(window);
    ASSERT_TRUE(app.wait(20s).has_value());
  }

  // Whether the banner at the bottom centre shows pixels of `colour` (its frame or its text).
  bool banner_shows(Window window, std::uint32_t colour) {
    return display.count_colour(window, 200, 600, 700, 160, colour, /*tolerance=*/6) > 0;
  }

  // Waits for the offer, then presses its first control: "Install and restart" in the fixture
  // build, whose probe tells when the page has the focus and when the button has it.
  void take_offer(const Process& app, Window window) {
    ASSERT_TRUE(eventually([&] { return banner_shows(window, kAccent); }, 30s)) << app.stderr_text();
    PageProbe page(display, window, app);
    ASSERT_TRUE(page.focus()) << page.summary();
    display.key("Tab");
    ASSERT_TRUE(page.wait_active("update-install")) << page.summary();
    display.key("Return");
  }

  // The same for the program from the Debian package, whose offer's first control is the
  // download link: without a probe, the page's having the focus shows as the focus ring that
  // the Tab draws around the link.
  void take_offer_without_probe(const Process& app, Window window) {
    ASSERT_TRUE(eventually([&] { return banner_shows(window, kAccent); }, 30s)) << app.stderr_text();
    ASSERT_TRUE(display.focus(window));
    const auto banner = [&] { return display.pixels(window, 200, 600, 700, 160); };
    const auto before = banner();
    display.key("Tab");
    ASSERT_TRUE(eventually([&] { return banner() != before; }, 20s)) << "the Tab drew no focus ring in the banner";
    display.key("Return");
  }

  int requests(const std::string& path) const {
    int count = 0;
    for (const auto& line : feed->lines()) count += line["path"] == path ? 1 : 0;
    return count;
  }

  nlohmann::json request(const std::string& path) const {
    for (const auto& line : feed->lines()) {
      if (line["path"] == path) return line;
    }
    return {};
  }

  TempDir home;
  StandInHandler handler{home.path()};
  Display display;
  fs::path running = home.path() / "Applications" / "Zephrune.AppImage";
  fs::path started = home.path() / "started-with.txt";
  std::unique_ptr<NodePeer> feed;
};

TEST_F(Updates, TheProgramChecksTheMakersFeedSilentlyAndOffersTheRelease) {
  publish(make_appimage(home, /*runnable=*/true));
  Process app({kBinary}, handler.env(), home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  ASSERT_TRUE(eventually([&] { return requests("/download/latest/update-linux-x86_64.json") > 0; }, 30s))
      << app.stderr_text();
  const auto check = request("/download/latest/update-linux-x86_64.json");
  EXPECT_EQ(check["method"], "GET");
  EXPECT_EQ(check["headers"]["accept"], "application/json");
  EXPECT_TRUE(check["headers"]["user-agent"].get<std::string>().starts_with("zephrune-desktop-updater/"));
  // The offer floats at the bottom centre, framed in the accent colour; nothing is downloaded.
  EXPECT_TRUE(eventually([&] { return banner_shows(*window, kAccent); }, 20s));
  display.save_png(*window, fs::path(kArtifactDir) / "update-offer.png");
  EXPECT_EQ(requests("/download/Zephrune-0.3.0.AppImage"), 0);
  display.close(*window);
  ASSERT_TRUE(app.wait(20s).has_value());
}

TEST_F(Updates, InstallAndRestartReplacesTheRunningAppImageAndStartsTheNewOne) {
  const fs::path package = make_appimage(home, /*runnable=*/true);
  publish(package);
  auto app = start_appimage();
  const auto window = display.find_window("Zephrune", app->pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app->stderr_text();
  ASSERT_NO_FATAL_FAILURE(take_offer(*app, *window));

  const auto status = app->wait(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end for the new release";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0) << app->stderr_text();
  EXPECT_EQ(request("/download/Zephrune-0.3.0.AppImage")["headers"]["accept"], "application/octet-stream");
  // The new release stands where the old one stood, executable, and nothing else was left there.
  EXPECT_EQ(read_file(running), read_file(package));
  EXPECT_TRUE((fs::status(running).permissions() & fs::perms::owner_exec) != fs::perms::none);
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(running.parent_path())) beside.push_back(entry.path());
  EXPECT_EQ(beside, std::vector<fs::path>{running});
  // It was started with this run's arguments.
  ASSERT_TRUE(eventually([&] { return fs::exists(started); }, 10s));
  EXPECT_EQ(read_file(started), "--minimized\n");
}

TEST_F(Updates, ANewReleaseThatCannotStartLeavesTheWindowWithTheFailureInTheBanner) {
  publish(make_appimage(home, /*runnable=*/false));
  auto app = start_appimage();
  const auto window = display.find_window("Zephrune", app->pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app->stderr_text();
  ASSERT_NO_FATAL_FAILURE(take_offer(*app, *window));
  ASSERT_NO_FATAL_FAILURE(expect_the_failure_in_the_banner(*app, *window, "update-start-failed.png"));
  EXPECT_EQ(requests("/download/Zephrune-0.3.0.AppImage"), 1);
  EXPECT_FALSE(fs::exists(started));
}

// A release that starts and dies at once (a broken build, no FUSE) is taken back like one that
// cannot start: the old one was kept until the new one had shown that it runs.
TEST_F(Updates, ANewReleaseThatEndsAtOnceWithAFailureGivesThePlaceBack) {
  publish(make_appimage(home, /*runnable=*/true));
  auto app = start_appimage(/*from_appimage=*/true, /*record_start=*/false);
  const auto window = display.find_window("Zephrune", app->pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app->stderr_text();
  ASSERT_NO_FATAL_FAILURE(take_offer(*app, *window));
  ASSERT_NO_FATAL_FAILURE(expect_the_failure_in_the_banner(*app, *window, "update-ended-at-once.png"));
}

// $APPIMAGE is inherited by every program that an AppImage program starts: a copy that was not
// installed as an AppImage refuses to replace the file it names, before anything is written.
TEST_F(Updates, AProgramNotInstalledAsAnAppImageLeavesTheFileThatAppImageNamesAlone) {
  publish(make_appimage(home, /*runnable=*/true));
  auto app = start_appimage(/*from_appimage=*/false);
  const auto window = display.find_window("Zephrune", app->pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app->stderr_text();
  ASSERT_NO_FATAL_FAILURE(take_offer(*app, *window));
  ASSERT_NO_FATAL_FAILURE(expect_the_failure_in_the_banner(*app, *window, "update-not-an-appimage.png"));
  EXPECT_FALSE(fs::exists(started));
}

// The program from the Debian package (made by cpack) knows it was installed that way: an
// offer sends the person to the download page instead of installing in place.
TEST_F(Updates, TheDebianPackagesProgramSendsThePersonToTheDownloadPage) {
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(ZEPHRUNE_PACKAGES_DIR)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << "no .deb in " << ZEPHRUNE_PACKAGES_DIR;
  const fs::path root = home.path() / "root";
  run({"dpkg", "-x", deb.string(), root.string()}, home);
  for (const char* file : {"usr/bin/zephrune-desktop", "usr/share/applications/com.zephrune.desktop.desktop",
                           "usr/share/icons/hicolor/16x16/apps/com.zephrune.desktop.png",
                           "usr/share/icons/hicolor/256x256/apps/com.zephrune.desktop.png"}) {
    EXPECT_TRUE(fs::exists(root / file)) << file;
  }
  const std::string entry = read_file(root / "usr/share/applications/com.zephrune.desktop.desktop");
  EXPECT_NE(entry.find("\nName=Zephrune\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nCategories=Network;\n"), std::string::npos) << entry;

  publish(make_appimage(home, /*runnable=*/true));
  Process app({(root / "usr/bin/zephrune-desktop").string()}, handler.env(), home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  ASSERT_NO_FATAL_FAILURE(take_offer_without_probe(app, *window));
  ASSERT_TRUE(eventually([&] { return !handler.opened().empty(); }, 10s));
  EXPECT_EQ(handler.opened(), std::vector<std::string>{"https://zephrune.com/download/"});
  // Nothing was downloaded.
  EXPECT_EQ(requests("/download/Zephrune-0.3.0.AppImage"), 0);
  display.close(*window);
  ASSERT_TRUE(app.wait(20s).has_value());
}

}  // namespace
}  // namespace zephrune::e2e
