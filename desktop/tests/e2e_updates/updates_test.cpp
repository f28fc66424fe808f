// In-app updates in the real program: the maker's site (an HTTPS feed on loopback, port 443)
// offers a newer release; the page's banner offers it; installing downloads the package,
// verifies its minisign signature and starts the installer inside it.
// Runs inside e2e/tls/with_test_trust.sh, where zephrune.com is this machine.
// Before the X headers, whose Status macro would otherwise rename our result type.
#include "util/base64.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/peer.h"

namespace zephrune::e2e {
namespace {

std::string base64_of_file(const std::filesystem::path& path) { return util::base64_encode(std::string_view(read_file(path))); }

void run(std::vector<std::string> argv, const TempDir& dir) {
  Process process(std::move(argv), {}, dir.path());
  const auto status = process.wait(30s);
  ASSERT_TRUE(status && status->exited && status->code == 0) << process.stderr_text();
}

// A release package: a ZIP archive whose installer records the arguments it was started with.
std::filesystem::path make_package(const TempDir& dir) {
  const auto record = dir.path() / "installer-arguments.txt";
  const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n";
  const auto path = dir.path() / "Zephrune-0.3.0.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_source_t* source = zip_source_buffer(archive, script.data(), script.size(), 0);
  const zip_int64_t index = zip_file_add(archive, "setup.exe", source, ZIP_FL_OVERWRITE);
  zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (0100755u) << 16);
  zip_close(archive);
  return path;
}

class Updates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("ZEPHRUNE_TEST_TLS_DIR"), nullptr) << "run under desktop/tests/e2e/tls/with_test_trust.sh";
    std::filesystem::create_directories(kArtifactDir);
    // A signing key made for this test with Debian's minisign, and a package signed with it.
    run({"minisign", "-G", "-W", "-p", (home.path() / "test.pub").string(), "-s", (home.path() / "test.key").string()}, home);
    package = make_package(home);
    run({"minisign", "-S", "-s", (home.path() / "test.key").string(), "-m", package.string(), "-t", "version:0.3.0"}, home);

    const nlohmann::json release = {
        {"version", "0.3.0"},
        {"notes", "Faster search"},
        {"pub_date", "2026-12-01T08:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", "https://zephrune.com/download/Zephrune-0.3.0.zip"},
            {"signature", base64_of_file(package.string() + ".minisig")}}}}}};
    std::ofstream(home.path() / "routes.json")
        << nlohmann::json{{"/download/latest/update-linux-x86_64.json",
                           {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", release.dump()}}},
                          {"/download/Zephrune-0.3.0.zip",
                           {{"status", 200}, {"file", package.string()}, {"parts", 3}}}}
               .dump();
    feed = std::make_unique<NodePeer>(std::string(kSourceDir) + "/desktop/tests/e2e/feed_server.mjs",
                                      std::vector<std::string>{"--routes", (home.path() / "routes.json").string(),
                                                               "--port", "443"},
                                      home);
    ASSERT_EQ(feed->port(), 443);
  }

  bool requested(const std::string& path) const {
    for (const auto& line : feed->lines()) {
      if (line["path"] == path) return true;
    }
    return false;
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
  std::filesystem::path package;
  std::unique_ptr<NodePeer> feed;
};

TEST_F(Updates, TheProgramChecksTheMakersFeedSilentlyAndOffersTheRelease) {
  Process app({kBinary}, handler.env(), home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  ASSERT_TRUE(eventually([&] { return requested("/download/latest/update-linux-x86_64.json"); }, 30s))
      << app.stderr_text();
  const auto check = request("/download/latest/update-linux-x86_64.json");
  EXPECT_EQ(check["method"], "GET");
  EXPECT_EQ(check["headers"]["accept"], "application/json");
  EXPECT_TRUE(check["headers"]["user-agent"].get<std::string>().starts_with("zephrune-desktop-updater/"));
  // The offer floats at the bottom centre, framed in the accent colour; nothing is downloaded.
  EXPECT_TRUE(eventually([&] {
    for (int y = 650; y < 745; ++y) {
      if (display.pixel(*window, 550, y) == 0x4f46e5) return true;
    }
    return false;
  }, 20s));
  display.save_png(*window, std::filesystem::path(kArtifactDir) / "update-offer.png");
  EXPECT_FALSE(requested("/download/Zephrune-0.3.0.zip"));
  display.close(*window);
  ASSERT_TRUE(app.wait(20s).has_value());
}

TEST_F(Updates, InstallAndRestartHandsTheVerifiedPackageToItsInstaller) {
  Process app({kUpdaterFixtureBinary, "--minimized"},
              [&] {
                auto env = handler.env();
                env.push_back("ZEPHRUNE_E2E_UPDATER_PUBKEY=" + base64_of_file(home.path() / "test.pub"));
                // The installer's folder lands in the test's own temporary folder.
                env.push_back("TMPDIR=" + home.path().string());
                return env;
              }(),
              home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  ASSERT_TRUE(eventually([&] { return requested("/download/latest/update-linux-x86_64.json"); }, 30s));
  std::this_thread::sleep_for(1s);
  // "Install and restart" is the first control of the page once the banner offers the update.
  display.focus(*window);
  display.key("Tab");
  display.key("Return");

  const auto status = app.wait(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end for the installer";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0) << app.stderr_text();
  EXPECT_EQ(request("/download/Zephrune-0.3.0.zip")["headers"]["accept"], "application/octet-stream");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home.path() / "installer-arguments.txt"); }, 10s));
  EXPECT_EQ(read_file(home.path() / "installer-arguments.txt"), "/P\n/UPDATE\n/R\n/ARGS\n--minimized\n");
  // The installer ran from a private folder named after the release.
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("Zephrune-0.3.0-updater-")) continue;
    found = true;
    EXPECT_EQ(name.size(), std::string("Zephrune-0.3.0-updater-").size() + 6);
    EXPECT_TRUE(std::filesystem::exists(entry.path() / "setup.exe"));
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zephrune::e2e
