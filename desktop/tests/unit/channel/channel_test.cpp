// Channels: indexes, the sizes that go to the page at once, held bodies fetched once, the end.
#include "channel/channel.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "dispatch/command_channel.h"
#include "test_app.h"

namespace zephrune::channel {
namespace {

// Each test gets a fresh application from make_test_app; SetUp stops the test early if none was
// built.
class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    m_test = testing::make_test_app();
    ASSERT_TRUE(m_test.app);
  }

  // The script runs inside app->run(), which calls it synchronously, so capturing `body` by
  // reference is valid. It drains posted tasks so scripts queued from other threads reach the
  // window, then closes "main", which ends the run.
  void run(const std::function<void(testing::FakeWindow&)>& body) {
    m_test.loop->script = [&](testing::FakeEventLoop& loop) {
      body(*loop.windows["main"]);
      loop.drain();
      loop.close_window("main");
    };
    m_test.app->run();
  }

  // Builds a call as if download_and_install came from "main", so the error texts from
  // Channel::from_arg name that command.
  Invoke invoke_with(Json payload) {
    Invoke invoke;
    invoke.host = m_test.app.get();
    invoke.command = "download_and_install";
    invoke.payload = std::move(payload);
    invoke.window_label = invoke.webview_label = "main";
    return invoke;
  }

  // Sends the channel fetch command through the real dispatch path with the run's key, a local
  // origin and only the channel id header. `out` is returned as soon as dispatch returns, so this
  // relies on the fetch being answered synchronously. A byte body is reduced to {"bytes": size} so
  // tests can compare lengths.
  Json fetch(std::string id_header) {
    Json out;
    auto responder = std::make_shared<Responder>([&](CommandAnswer answer) {
      if (auto* json = std::get_if<Json>(&answer.body)) out = *json;
      if (auto* bytes = std::get_if<Bytes>(&answer.body)) out = Json{{"bytes", bytes->size()}};
    });
    CommandCall call;
    call.command = kFetchCommand;
    call.invoke_key = testing::kTestInvokeKey;
    call.origin = "zephrune://localhost";
    call.headers = {{kChannelIdHeader, std::move(id_header)}};
    dispatch::dispatch_command_call(*m_test.app, std::move(call), "main", responder);
    return out;
  }

  testing::TestApp m_test;
};

// Only the "__CHANNEL__:<id>" string form is read as a channel; a plain string and an absent key
// give the two different texts checked below.
TEST_F(Channels, ReadsTheChannelArgument) {
  run([&](testing::FakeWindow&) {
    auto channel = Channel::from_arg(invoke_with({{"onEvent", "__CHANNEL__:42"}}), "onEvent");
    ASSERT_TRUE(channel.ok());
    EXPECT_EQ(channel->id(), 42u);
    EXPECT_EQ(Channel::from_arg(invoke_with({{"onEvent", "nope"}}), "onEvent").message(),
              "invalid args `onEvent` for command `download_and_install`: invalid value: string \"nope\", expected a "
              "channel");
    EXPECT_EQ(Channel::from_arg(invoke_with(Json::object()), "onEvent").message(),
              "command download_and_install missing required key onEvent");
  });
}

TEST_F(Channels, SizesAtTheLimitsAndHeldBodiesFetchedOnce) {
  run([&](testing::FakeWindow& window) {
    {
      Channel channel(*m_test.app, 7, "main");
      // A JSON string of n characters is n + 2 bytes of JSON text.
      channel.send(std::string(8189, 'a'));  // 8,191 bytes: at once
      // 8190 + 2 = 8192 bytes reaches the limit, so the body is held and only a fetch request with
      // held key 0 is sent.
      channel.send(std::string(8190, 'a'));  // 8,192 bytes: held
      // The byte limit is 1024: 1023 bytes go inline at index 2, and 1024 bytes are held as key 1
      // at index 3.
      channel.send_bytes(Bytes(1023, 1));
      channel.send_bytes(Bytes(1024, 2));
      Channel copy = channel;  // copies share the counter
      // The copy takes index 4 from the shared counter.
      copy.send(Json{{"event", "Finished"}});
    }
    // Leaving the block destroyed both copies; the end marker is sent once, as the sixth script
    // with index 5.
    ASSERT_EQ(window.evaluated.size(), 6u);
    EXPECT_TRUE(window.evaluated[0].starts_with("window.__ZEPHRUNE_INTERNALS__.runCallback(7, {message: \"aaa"));
    EXPECT_TRUE(window.evaluated[0].ends_with("\", index: 0});"));
    // Arguments are the channel id, the held key and the message index; held keys count separately
    // from indexes.
    EXPECT_EQ(window.evaluated[1], "window.__ZEPHRUNE_INTERNALS__.fetchChannelData(7, 0, 1);");
    EXPECT_TRUE(window.evaluated[2].ends_with("]).buffer, index: 2});"));
    EXPECT_EQ(window.evaluated[3], "window.__ZEPHRUNE_INTERNALS__.fetchChannelData(7, 1, 3);");
    EXPECT_EQ(window.evaluated[4],
              "window.__ZEPHRUNE_INTERNALS__.runCallback(7, {message: {\"event\":\"Finished\"}, index: 4});");
    EXPECT_EQ(window.evaluated[5], "window.__ZEPHRUNE_INTERNALS__.runCallback(7, {end: true, index: 5});");

    // A held body is handed out once and then forgotten.
    EXPECT_EQ(fetch("0"), std::string(8190, 'a'));
    EXPECT_EQ(fetch("0"), "data not found");
    // "+1" is accepted as id 1, and the 1024-byte body comes back as bytes.
    EXPECT_EQ(fetch("+1"), (Json{{"bytes", 1024}}));
    EXPECT_EQ(fetch("1"), "data not found");
    // Empty, non-numeric, negative, past the u32 range (2^32) and trailing-space ids all fail the
    // header parse.
    for (const char* bad : {"", "x", "-1", "4294967296", "1 "})
      EXPECT_EQ(fetch(bad), "missing channel id header") << bad;
  });
}

TEST_F(Channels, MessagesFromWorkersReachThePageOnTheMainThreadWithDistinctIndexes) {
  run([&](testing::FakeWindow& window) {
    {
      Channel channel(*m_test.app, 9, "main");
      std::vector<std::thread> senders;
      for (int t = 0; t < 4; ++t) {
        // Each worker captures its own copy of the channel; `mutable` lets send be called on that
        // copy.
        senders.emplace_back([channel]() mutable {
          for (int i = 0; i < 25; ++i) channel.send(i);
        });
      }
      for (auto& sender : senders) sender.join();
    }
    // Sends from workers are posted to the main loop, so they reach the window only when the loop
    // runs.
    m_test.loop->drain();
    // Arrival order is free (the page puts messages back in order); indexes are not.
    ASSERT_EQ(window.evaluated.size(), 101u);
    std::set<std::string> indexes;
    for (const std::string& script : window.evaluated) {
      // Keeps the "index: N});" tail of each message script; 100 distinct tails mean no index was
      // given twice.
      if (script.find("{message: ") != std::string::npos) indexes.insert(script.substr(script.find("index: ")));
    }
    EXPECT_EQ(indexes.size(), 100u);
    // The end marker takes index 100, after every message, exactly once even though five copies
    // existed.
    EXPECT_EQ(std::count(window.evaluated.begin(), window.evaluated.end(),
                         "window.__ZEPHRUNE_INTERNALS__.runCallback(9, {end: true, index: 100});"),
              1);
  });
}

TEST_F(Channels, MessagesAreSafeScriptLiterals) {
  run([&](testing::FakeWindow& window) {
    Channel channel(*m_test.app, 3, "main");
    channel.send(Json("a\u2028b</script>"));
    channel.send_bytes(Bytes{1, 2});
    // Only a lower bound, because the channel still exists here and its end marker follows later.
    ASSERT_GE(window.evaluated.size(), 2u);
    EXPECT_EQ(window.evaluated[0],
              "window.__ZEPHRUNE_INTERNALS__.runCallback(3, {message: \"a\\u2028b</script>\", index: 0});");
    EXPECT_EQ(window.evaluated[1],
              "window.__ZEPHRUNE_INTERNALS__.runCallback(3, {message: new Uint8Array([1,2]).buffer, index: 1});");
  });
}

}  // namespace
}  // namespace zephrune::channel
