// The page's calls to the host in the real webview: both transports, refusals, channels, the
// link click handler and relaunch, driven from the fixture page.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>

#include "build_values.h"
#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/peer.h"

namespace zephrune::e2e {
namespace {

std::string recorder_script() { return std::string(kSourceDir) + "/desktop/tests/e2e/recorder.mjs"; }

// The posted body of the first line logged under `path`, parsed.
std::optional<nlohmann::json> posted(const NodePeer& peer, const std::string& path) {
  for (const auto& line : peer.lines()) {
    if (line["path"] == path) return nlohmann::json::parse(line["body"].get<std::string>());
  }
  return std::nullopt;
}

class HostInterface : public ::testing::Test {
 protected:
  TempDir home;
  StandInHandler handler{home.path()};
  Display display;

  // The fixture page's scenario started in the app's window; nullopt, with the reason recorded
  // as a failure, where it could not be.
  std::optional<Window> start_scenario(const Process& app, const std::string& scenario) {
    std::string failure;
    auto window = start_fixture_scenario(display, app, scenario, failure);
    if (!window) ADD_FAILURE() << failure;
    return window;
  }
};

TEST_F(HostInterface, CallsChannelsAndLinksInTheRealWebview) {
  NodePeer recorder(recorder_script(), {}, home);
  ASSERT_GT(recorder.port(), 0);
  Process app({kFixtureBinary}, handler.env(), home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  ASSERT_TRUE(display.wait_for_pixel(*window, 700, 700, 0xff0000, 20s));
  PageProbe page(display, *window, app);
  ASSERT_TRUE(page.focus()) << page.summary();

  // The link click handler, with real clicks, each seen by the page before the next.
  ASSERT_TRUE(page.click("blank")) << page.summary();                   // target _blank: opened
  ASSERT_TRUE(page.click("plain")) << page.summary();                   // no target: left alone
  ASSERT_TRUE(page.click("ctrl", 1, {"Control_L"})) << page.summary();  // no target with Ctrl: opened
  ASSERT_TRUE(page.click("alt", 1, {"Alt_L"})) << page.summary();       // Alt: left alone
  ASSERT_TRUE(page.click("middle", 2)) << page.summary();               // middle button: left alone
  ASSERT_TRUE(page.click("prevented")) << page.summary();               // prevented by the page: left alone
  ASSERT_TRUE(page.click("image")) << page.summary();                   // an image inside a link: opened
  ASSERT_TRUE(page.click("shadow-host")) << page.summary();             // a link in a shadow root: opened
  ASSERT_TRUE(page.click("mail")) << page.summary();                    // mailto: opened
  ASSERT_TRUE(page.click("file")) << page.summary();                    // file: with target _blank: left alone
  // Each open runs on a worker, so they may land in any order; what the handler left alone is
  // also seen below, as the clicks whose default action the page kept.
  const std::vector<std::string> expected_opened = {"https://example.com/blank", "https://example.com/ctrl",
                                                    "https://example.com/image", "https://example.com/shadow",
                                                    "mailto:someone@example.com"};
  const auto opened_sorted = [&] {
    std::vector<std::string> opened = handler.opened();
    std::sort(opened.begin(), opened.end());
    return opened;
  };
  EXPECT_TRUE(eventually([&] { return opened_sorted() == expected_opened; }, 10s));
  EXPECT_EQ(opened_sorted(), expected_opened);
  // Nothing the handler left alone opened a second window, and the page is still there.
  EXPECT_EQ(display.count_windows(app.pid()), 1);
  EXPECT_EQ(display.pixel(*window, 700, 700), 0xff0000u);
  const auto prevented = [&](const std::string& id) {
    for (const auto& report : page.reports()) {
      if (report.value("click", "") == id) return report["prevented"].get<bool>();
    }
    ADD_FAILURE() << "no click seen on " << id << ": " << page.summary();
    return false;
  };
  EXPECT_TRUE(prevented("blank"));
  EXPECT_FALSE(prevented("plain"));
  EXPECT_TRUE(prevented("ctrl"));
  EXPECT_FALSE(prevented("alt"));
  EXPECT_FALSE(prevented("file"));

  ASSERT_TRUE(page.type_into("report", recorder.address())) << page.summary();
  display.key("Return");
  ASSERT_TRUE(eventually([&] { return posted(recorder, "/result").has_value(); }, 30s)) << app.stderr_text();
  const nlohmann::json r = *posted(recorder, "/result");
  ASSERT_FALSE(r.contains("error")) << r.dump(2);

  EXPECT_TRUE(r["shell"].get<bool>());
  EXPECT_EQ(r["version"], build::kVersion);
  EXPECT_EQ(r["bundleType"], nullptr);
  EXPECT_EQ(r["firstTransport"], "scheme") << "the first calls go over the ipc scheme";
  EXPECT_EQ(r["exit"]["failure"], "Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(r["tray"]["failure"], "plugin tray not found");
  EXPECT_EQ(r["closeUnknown"]["failure"], "The resource id 4242 is invalid.");
  EXPECT_EQ(r["echoJson"], (nlohmann::json{{"text", "ü\u2028<b>"}}));
  EXPECT_EQ(r["echoBytes"], (nlohmann::json{1, 2, 255}));
  EXPECT_EQ(r["stream"]["answer"], 6);
  EXPECT_EQ(r["stream"]["received"], (nlohmann::json{"0:10", "1:9000", "2:5", "3:20000", "4:1", "bytes:2000"}));
  EXPECT_EQ(r["wrongKeyScheme"], "dropped");
  EXPECT_EQ(r["wrongKeyMessage"], "no answer");
  EXPECT_EQ(r["versionOverMessages"], build::kVersion);
  EXPECT_EQ(r["exitOverMessages"]["failure"], "Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(r["streamOverMessages"]["received"], (nlohmann::json{"0:3", "1:9000", "bytes:2000"}));
  EXPECT_EQ(r["transportAfterSwitch"], "message") << "once refused, the message channel for good";

  // Each dropped call left one line naming the key it carried.
  const std::string err = app.stderr_text();
  for (const char* key : {"wrong-key-over-scheme", "wrong-key-over-messages"}) {
    EXPECT_NE(err.find(std::string("invoke key `") + key + "` does not match this run's key"), std::string::npos)
        << err;
  }

  // The page then went to a remote page on the recorder: it has the bridge, but is granted nothing.
  ASSERT_TRUE(eventually([&] { return posted(recorder, "/remote-result").has_value(); }, 20s)) << app.stderr_text();
  const nlohmann::json remote = *posted(recorder, "/remote-result");
  EXPECT_TRUE(remote["shell"].get<bool>()) << remote.dump();
  EXPECT_EQ(remote["version"]["failure"], "Command plugin:app|version not allowed by ACL") << remote.dump();
  EXPECT_EQ(remote["bare"]["failure"], "Command e2e_echo not allowed by ACL") << remote.dump();
  EXPECT_EQ(remote["fetch"]["failure"], "data not found") << remote.dump();
  // A message nested 100,000 deep with a wrong key once took the host down: now nothing answers
  // it, and the host goes on (the calls above came after it). A malformed scheme call with a
  // wrong key is dropped without a word to the remote page.
  EXPECT_EQ(remote["nested"], "no answer") << remote.dump();
  EXPECT_EQ(remote["wrongKeyScheme"], (nlohmann::json{{"outcome", "dropped"}, {"body", ""}})) << remote.dump();

  display.close(*window);
  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

// A message-channel call comes from the document committed in the webview: the host's page keeps
// its grants while a load that replaces it is pending, and a remote page that starts loading the
// asset origin gets none of them before that load commits.
TEST_F(HostInterface, AMessageChannelCallIsFromTheDocumentStillShownWhileALoadIsPending) {
  const auto release_remote = home.path() / "release-remote";
  const auto release_workers = home.path() / "release-workers";
  NodePeer recorder(recorder_script(), {"--release", release_remote.string()}, home);
  ASSERT_GT(recorder.port(), 0);
  auto env = handler.env();
  env.push_back("ZEPHRUNE_E2E_RELEASE_WORKERS=" + release_workers.string());
  Process app({kFixtureBinary}, env, home.path());
  const auto window = start_scenario(app, "race " + recorder.address());
  ASSERT_TRUE(window.has_value());
  const PageProbe page(display, *window, app);

  // The host's page, while the recorder holds the remote page that is to replace it.
  ASSERT_TRUE(eventually([&] { return page.last("localPending").contains("localPending"); }, 30s)) << app.stderr_text();
  const nlohmann::json local = page.last("localPending")["localPending"];
  EXPECT_GT(local["calls"].get<int>(), 0);
  EXPECT_EQ(local["outcomes"], (nlohmann::json{{std::string("version ") + build::kVersion, local["calls"]}}));
  EXPECT_TRUE(local["workers"].contains("ok")) << local["workers"];

  // The remote page, while its load of the asset origin waits for a worker.
  std::ofstream(release_remote).put('\n');
  const std::string mark = "dropped a call of `remote-pending ";
  ASSERT_TRUE(eventually([&] { return app.stderr_text().find(mark) != std::string::npos; }, 30s)) << app.stderr_text();
  const std::string err = app.stderr_text();
  const std::size_t from = err.find(mark) + mark.size();
  const nlohmann::json remote = nlohmann::json::parse(err.substr(from, err.find("`: its invoke key", from) - from));
  EXPECT_GT(remote["calls"].get<int>(), 0);
  EXPECT_EQ(remote["outcomes"], (nlohmann::json{{"Command e2e_report not allowed by ACL", remote["calls"]}}));
  EXPECT_TRUE(page.last("remote").empty()) << "a call of the remote page ran as local: " << page.summary();

  // Then that load goes on: the fixture page is back, green with the mark of its first visit.
  std::ofstream(release_workers).put('\n');
  EXPECT_TRUE(display.wait_for_pixel(*window, 700, 700, 0x00ff00, 30s));
  display.close(*window);
  EXPECT_TRUE(app.wait(20s).has_value());
}

std::vector<std::string> command_line_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> out;
  for (std::string item; std::getline(in, item, '\0');) out.push_back(item);
  return out;
}

TEST_F(HostInterface, RelaunchEndsWithZeroAndStartsAgainWithTheSameArguments) {
  Process app({kFixtureBinary, "--first", "two words", ""}, handler.env(), home.path());
  ASSERT_TRUE(start_scenario(app, "relaunch").has_value());

  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value()) << "relaunch did not end the process";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);

  // The new process shows the page again; its local storage mark makes it green.
  std::optional<Window> again;
  int new_pid = 0;
  ASSERT_TRUE(eventually(
      [&] {
        again = display.find_window("Zephrune", 0, 0ms);
        if (!again) return false;
        new_pid = display.window_pid(*again);
        return new_pid != 0 && new_pid != app.pid();
      },
      20s));
  EXPECT_EQ(command_line_of(new_pid), (std::vector<std::string>{kFixtureBinary, "--first", "two words", ""}));
  EXPECT_TRUE(display.wait_for_pixel(*again, 700, 700, 0x00ff00, 20s));
  display.close(*again);
  EXPECT_TRUE(eventually([&] { return ::kill(new_pid, 0) != 0; }, 20s));
}

}  // namespace
}  // namespace zephrune::e2e

namespace zephrune::e2e {
namespace {

TEST_F(HostInterface, TheInstallerKindIsReadFromTheExecutableAsThePackagerLeftIt) {
  const auto copy = home.path() / "zephrune-desktop-deb";
  ASSERT_GT(copy_with_installer_kind(kFixtureBinary, copy, "DEB"), 0U);

  NodePeer recorder(recorder_script(), {}, home);
  Process app({copy.string()}, handler.env(), home.path());
  const auto window = start_scenario(app, "bundle " + recorder.address());
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(eventually([&] { return posted(recorder, "/bundle").has_value(); }, 20s));
  EXPECT_EQ((*posted(recorder, "/bundle"))["kind"], "deb");
  display.close(*window);
  EXPECT_TRUE(app.wait(20s).has_value());
}

}  // namespace
}  // namespace zephrune::e2e
