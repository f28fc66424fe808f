// Dispatch of calls: the invoke key, origin, permission and routing steps with their texts.
#include "dispatch/command_channel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "build_values.h"
#include "test_app.h"
#include "util/main_thread.h"

namespace zephrune::channel {
namespace {

using testing::kTestInvokeKey;
using testing::make_test_app;
using testing::TestApp;

// What one dispatched call came to: `answered` is set by the answer callback and `dropped` by the
// drop callback. `on_main_thread` records the thread the answer ran on.
struct Outcome {
  bool answered = false;
  bool dropped = false;
  bool ok = false;
  Json value;
  bool on_main_thread = false;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    m_test = make_test_app();
    ASSERT_TRUE(m_test.app);
  }

  // Runs `body` inside the running application (after the window exists), then lets the loop finish.
  void run(const std::function<void()>& body) {
    // Unlike the channel tests, no drain runs here; call() pumps the loop itself.
    m_test.loop->script = [&](testing::FakeEventLoop& loop) {
      body();
      loop.close_window("main");
    };
    m_test.app->run();
  }

  // Dispatches one call and waits (pumping the loop) until it is answered or dropped.
  Outcome call(const std::string& command, Json payload = Json::object(), std::string origin = "zephrune://localhost",
               std::string key = kTestInvokeKey, std::vector<std::pair<std::string, std::string>> headers = {}) {
    // Shared so the responder's two callbacks, answer and drop, can write to it from wherever they
    // run.
    auto outcome = std::make_shared<Outcome>();
    auto responder = std::make_shared<Responder>(
        [outcome](CommandAnswer answer) {
          outcome->answered = true;
          outcome->ok = answer.ok;
          outcome->on_main_thread = util::is_main_thread();
          if (auto* json = std::get_if<Json>(&answer.body)) outcome->value = *json;
        },
        [outcome] { outcome->dropped = true; });
    CommandCall c;
    c.command = command;
    c.payload = std::move(payload);
    c.origin = std::move(origin);
    c.invoke_key = std::move(key);
    c.headers = std::move(headers);
    dispatch::dispatch_command_call(*m_test.app, std::move(c), "main", responder);
    // Pumps posted tasks so answers posted from workers are delivered. After the 60-second timeout
    // it returns with neither flag set.
    m_test.loop->drain_until([&] { return outcome->answered || outcome->dropped; });
    return *outcome;
  }

  TestApp m_test;
};

TEST_F(Dispatch, RefusalsAndRoutingFailuresCarryTheirTexts) {
  struct Case {
    std::string command;
    std::string origin;
    std::string failure;
  };
  // ACL refusals and routing failures give different texts. A remote origin is refused even for
  // version, and "plugin:App" fails because the names are case-sensitive. A host beginning with
  // "localhost." does not count as local. Routing failures name only the part after "|". The
  // channel fetch from a remote origin reaches its handler and fails on the missing header.
  const std::vector<Case> cases = {
      {"plugin:app|version", "http://evil.example", "Command plugin:app|version not allowed by ACL"},
      {"plugin:process|exit", "zephrune://localhost", "Command plugin:process|exit not allowed by ACL"},
      {"plugin:updater|download", "zephrune://localhost", "Command plugin:updater|download not allowed by ACL"},
      {"plugin:updater|install", "zephrune://localhost", "Command plugin:updater|install not allowed by ACL"},
      {"plugin:opener|open_path", "zephrune://localhost", "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:opener|open_url|x", "zephrune://localhost", "Command plugin:opener|open_url|x not allowed by ACL"},
      {"plugin:App|version", "zephrune://localhost", "Command plugin:App|version not allowed by ACL"},
      {"plugin:nothing|here", "zephrune://localhost", "Command plugin:nothing|here not allowed by ACL"},
      {"plugin:tray|new", "zephrune://localhost", "plugin tray not found"},
      {"plugin:webview|internal_toggle_devtools", "zephrune://localhost", "Command internal_toggle_devtools not found"},
      {"plugin:app|register_listener", "zephrune://localhost", "Command register_listener not found"},
      {"plugin:window|activity_name", "zephrune://localhost", "Command activity_name not found"},
      {"hello", "zephrune://localhost", "Command hello not found"},
      {"hello", "https://app.zephrune.com", "Command hello not allowed by ACL"},
      {"plugin:app|version", "zephrune://localhost.evil.example", "Command plugin:app|version not allowed by ACL"},
      {"plugin:__ZEPHRUNE_CHANNEL__|fetch", "http://evil.example", "missing channel id header"},
  };
  run([&] {
    for (const Case& c : cases) {
      const Outcome outcome = call(c.command, Json::object(), c.origin);
      EXPECT_TRUE(outcome.answered) << c.command;
      EXPECT_FALSE(outcome.ok) << c.command;
      EXPECT_EQ(outcome.value, c.failure) << c.command << " from " << c.origin;
    }
  });
}

TEST_F(Dispatch, GrantedCommandsAnswerFromTheHostOrTheIpcOrigin) {
  run([&] {
    // Both local schemes are granted, and the answer runs on the main thread.
    for (const char* origin : {"zephrune://localhost", "ipc://localhost"}) {
      const Outcome version = call("plugin:app|version", Json::object(), origin);
      EXPECT_TRUE(version.ok);
      EXPECT_EQ(version.value, build::kVersion);
      EXPECT_TRUE(version.on_main_thread);
    }
    EXPECT_EQ(call("plugin:app|name").value, "Zephrune");
    EXPECT_EQ(call("plugin:app|bundle_type").value, nullptr);
    EXPECT_EQ(call("plugin:app|identifier").value, "com.zephrune.desktop");
  });
}

TEST_F(Dispatch, AWrongInvokeKeyIsDroppedAndOnlyTheReceivedKeyIsPrinted) {
  run([&] {
    std::string wrong = kTestInvokeKey;
    // The key differs from the run's key only in its last character.
    wrong.back() = 'X';
    ::testing::internal::CaptureStderr();
    const Outcome outcome = call("plugin:app|version", Json::object(), "zephrune://localhost", wrong);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.dropped);
    EXPECT_FALSE(outcome.answered);
    // The key is checked before anything else: an ungranted call from a remote page is dropped too.
    ::testing::internal::CaptureStderr();
    // This call's stderr is thrown away, so `err` holds only the first call's output.
    EXPECT_TRUE(call("plugin:process|exit", Json::object(), "http://evil.example", "x").dropped);
    ::testing::internal::GetCapturedStderr();
    // Exactly one log line, showing the received key but never the run's own key.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_NE(err.find(wrong), std::string::npos) << err;
    EXPECT_EQ(err.find(kTestInvokeKey), std::string::npos) << "the run's key must not be printed: " << err;
  });
}

TEST_F(Dispatch, ACallFromAWebviewThatHasGoneFails) {
  run([&] {
    auto outcome = std::make_shared<Outcome>();
    auto responder = std::make_shared<Responder>([outcome](CommandAnswer answer) {
      outcome->answered = true;
      if (auto* json = std::get_if<Json>(&answer.body)) outcome->value = *json;
    });
    CommandCall c;
    c.command = "plugin:app|version";
    c.origin = "zephrune://localhost";
    c.invoke_key = kTestInvokeKey;
    // The label matches no webview; the failure answer arrives without pumping the loop.
    dispatch::dispatch_command_call(*m_test.app, std::move(c), "closed-long-ago", responder);
    EXPECT_TRUE(outcome->answered);
    EXPECT_EQ(outcome->value, "failed to acquire webview reference");
  });
}

TEST_F(Dispatch, ArgumentFailures) {
  run([&] {
    // A string gives "invalid type", but a negative integer gives "invalid value" for the u32 rid.
    EXPECT_EQ(call("plugin:resources|close").value, "command close missing required key rid");
    EXPECT_EQ(call("plugin:resources|close", {{"rid", "x"}}).value,
              "invalid args `rid` for command `close`: invalid type: string \"x\", expected u32");
    EXPECT_EQ(call("plugin:resources|close", {{"rid", -1}}).value,
              "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(call("plugin:opener|open_url").value, "command open_url missing required key url");
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", 5}}).value,
              "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string");
  });
}

// Counts close() calls through a counter owned by the test.
class Handle : public Resource {
 public:
  explicit Handle(int* closed) : m_closed(closed) {}
  void close() override { ++*m_closed; }

 private:
  int* m_closed;
};

TEST_F(Dispatch, ClosingAHandleLooksInWebviewWindowThenApplicationAndOnlyOnce) {
  run([&] {
    int closed = 0;
    // Each table's add returns the resource id that the close command is then given.
    const std::uint32_t in_webview = m_test.app->webview_resources("main")->add(std::make_shared<Handle>(&closed));
    const std::uint32_t in_window = m_test.app->window_resources("main")->add(std::make_shared<Handle>(&closed));
    const std::uint32_t in_app = m_test.app->resources().add(std::make_shared<Handle>(&closed));
    // One command finds the id in whichever of the three tables holds it; closing it again fails
    // because the id is gone.
    for (std::uint32_t rid : {in_webview, in_window, in_app}) {
      const Outcome first = call("plugin:resources|close", {{"rid", rid}});
      EXPECT_TRUE(first.ok);
      EXPECT_EQ(first.value, nullptr);
      const Outcome second = call("plugin:resources|close", {{"rid", rid}});
      EXPECT_FALSE(second.ok);
      EXPECT_EQ(second.value, "The resource id " + std::to_string(rid) + " is invalid.");
    }
    // Three handles closed once each, so a second close never reached a handle.
    EXPECT_EQ(closed, 3);
  });
}

TEST_F(Dispatch, OpenUrlKeepsToItsScopeAndAnswersFromAWorkerThroughTheMainThread) {
  run([&] {
    // These pass the scope and are opened; the answer comes back on the main thread.
    for (const char* allowed : {"https://example.com/a?b#c", "http://127.0.0.1:9/", "mailto:", "tel:+123"}) {
      const Outcome outcome = call("plugin:opener|open_url", {{"url", allowed}});
      EXPECT_TRUE(outcome.ok) << allowed << ": " << outcome.value;
      EXPECT_TRUE(outcome.on_main_thread);
    }
    struct Refused {
      Json args;
      std::string failure;
    };
    // A file URL, an upper-case scheme and a javascript URL are refused, and so is any "with"
    // value, which is named in the refusal text.
    const std::vector<Refused> refused = {
        {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        {{{"url", "HTTPS://EXAMPLE.COM"}}, "Not allowed to open url HTTPS://EXAMPLE.COM"},
        {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
        {{{"url", "https://a.example"}, {"with", "inAppBrowser"}},
         "Not allowed to open url https://a.example with inAppBrowser"},
        {{{"url", "https://a.example"}, {"with", "firefox"}}, "Not allowed to open url https://a.example with firefox"},
    };
    for (const Refused& r : refused) EXPECT_EQ(call("plugin:opener|open_url", r.args).value, r.failure);
  });
  // Only the four allowed opens reached the shell; the first has no "with" value.
  ASSERT_EQ(m_test.shell->opened.size(), 4u);
  EXPECT_EQ(m_test.shell->opened[0].first, "https://example.com/a?b#c");
  EXPECT_FALSE(m_test.shell->opened[0].second.has_value());
}

TEST_F(Dispatch, RevealItemInDirGroupsByFolder) {
  // The process id keeps the folder name distinct between concurrent test processes.
  const auto dir = std::filesystem::temp_directory_path() / ("zephrune-reveal-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "a.txt") << "a";
  std::ofstream(dir / "sub" / "b.txt") << "b";
  run([&] {
    EXPECT_TRUE(
        call("plugin:opener|reveal_item_in_dir", {{"paths", {(dir / "a.txt").string(), (dir / "sub/b.txt").string()}}})
            .ok);
    EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", {(dir / "missing").string()}}}).value,
              "path doesn't exist");
    // An empty path fails the existence check before the parent check.
    EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", {""}}}).value, "path doesn't exist");
    EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", {"/"}}}).value, "Path doesn't have a parent: /");
  });
  // Removed before the assertion, so the folder goes even when the assertion fails.
  std::filesystem::remove_all(dir);
  // The two files lie in different folders, and two reveals are recorded.
  ASSERT_EQ(m_test.shell->revealed.size(), 2u);
}

}  // namespace
}  // namespace zephrune::channel
