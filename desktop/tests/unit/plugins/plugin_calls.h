// Calls plug-in commands of a whole application on the fake loop, as the page would.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dispatch/command_channel.h"
#include "test_app.h"

namespace zephrune::testing {

struct Answer {
  bool answered = false;
  bool ok = false;
  channel::Json value;
  channel::Bytes bytes;

  /// The failure text, or a note that the call did not fail.
  std::string failure() const {
    return !ok && value.is_string() ? value.get<std::string>() : "(no failure) " + value.dump();
  }
};

class PluginCalls {
 public:
  PluginCalls() : m_test(make_test_app()) {}

  TestApp& test() { return m_test; }

  /// Runs `body` while the application runs with its window open.
  void run(const std::function<void()>& body) {
    m_test.loop->script = [&](FakeEventLoop& loop) {
      body();
      loop.close_window("main");
    };
    m_test.app->run();
  }

  /// Sends "plugin:<plugin>|<command>" from the page of the window main and waits for its answer.
  Answer call(const std::string& plugin, const std::string& command, channel::Json payload = channel::Json::object()) {
    auto answer = std::make_shared<Answer>();
    auto responder = std::make_shared<channel::Responder>([answer](channel::CommandAnswer a) {
      answer->answered = true;
      answer->ok = a.ok;
      if (auto* json = std::get_if<channel::Json>(&a.body)) answer->value = std::move(*json);
      if (auto* bytes = std::get_if<channel::Bytes>(&a.body)) answer->bytes = std::move(*bytes);
    });
    channel::CommandCall c;
    c.command = "plugin:" + plugin + "|" + command;
    // Through text, as the page sends it: numbers then read as the channel reads them.
    c.payload = channel::Json::parse(payload.dump());
    c.origin = "zephrune://localhost";
    c.invoke_key = kTestInvokeKey;
    dispatch::dispatch_command_call(*m_test.app, std::move(c), "main", responder);
    m_test.loop->drain_until([&] { return answer->answered; });
    return *answer;
  }

 private:
  TestApp m_test;
};

}  // namespace zephrune::testing
