// A whole application on the fake event loop, for tests of the shell, the channel and plug-ins.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "dispatch/command_channel.h"
#include "fake_event_loop.h"
#include "platform/linux/gdk_image.h"
#include "plugins/plugins.h"
#include "updater/updater_plugin.h"

namespace zephrune::testing {

/// Records what the opener hands to the desktop.
class FakeShell final : public platform::Shell {
 public:
  Status open(const std::string& target, const std::optional<std::string>& program) override {
    opened.emplace_back(target, program);
    return ok_status();
  }
  Status reveal(const std::string& folder, const std::vector<std::string>& items) override {
    revealed.emplace_back(folder, items);
    return ok_status();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> opened;
  std::vector<std::pair<std::string, std::vector<std::string>>> revealed;
};

struct TestApp {
  std::unique_ptr<app::Application> app;
  FakeEventLoop* loop = nullptr;
  std::shared_ptr<FakeShell> shell;
};

inline constexpr char kTestInvokeKey[] = "0123456789abcdefghij";

/// The product's plug-in set and configuration on a fake loop; `config` may replace the configuration.
inline TestApp make_test_app(std::optional<app::AppConfig> config = std::nullopt) {
  TestApp out;
  out.shell = std::make_shared<FakeShell>();
  auto loop = std::make_unique<FakeEventLoop>();
  out.loop = loop.get();
  app::AppBuilder builder(kTestInvokeKey);
  builder.plugin(plugins::make_opener_plugin(out.shell))
      .plugin(updater::make_updater_plugin())
      .plugin(plugins::make_process_plugin())
      .core_plugins(plugins::make_core_plugins(&platform::gtk::decode_image))
      .channel_plugin(dispatch::make_channel_plugin());
  app::ApplicationContext context = app::build_application_context(assets::kAssetTable);
  if (config) context.config = std::move(*config);
  // No profile folder: tests must not write into the user's data folder.
  for (platform::WindowOptions& window : context.config.windows) window.incognito = true;
  auto built = builder.build(std::move(context),
                             [&]() -> Result<std::unique_ptr<platform::EventLoop>> {
                               return std::unique_ptr<platform::EventLoop>(std::move(loop));
                             },
                             {"zephrune-desktop"});
  if (built) out.app = std::move(*built);
  return out;
}

/// What a call came back with.
struct CallOutcome {
  bool answered = false;
  bool dropped = false;
  bool ok = false;
  channel::Json value;
};

/// Dispatches one call from the webview "main" and pumps the loop until it is answered or
/// dropped. Call it inside the running application (the loop's script).
inline CallOutcome call_command(TestApp& test, const std::string& command,
                                channel::Json payload = channel::Json::object(),
                                std::string origin = "zephrune://localhost") {
  auto outcome = std::make_shared<CallOutcome>();
  auto responder = std::make_shared<channel::Responder>(
      [outcome](channel::CommandAnswer answer) {
        outcome->answered = true;
        outcome->ok = answer.ok;
        if (auto* json = std::get_if<channel::Json>(&answer.body)) outcome->value = *json;
      },
      [outcome] { outcome->dropped = true; });
  channel::CommandCall call;
  call.command = command;
  call.payload = std::move(payload);
  call.origin = std::move(origin);
  call.invoke_key = kTestInvokeKey;
  dispatch::dispatch_command_call(*test.app, std::move(call), "main", responder);
  test.loop->drain_until([&] { return outcome->answered || outcome->dropped; });
  return *outcome;
}

}  // namespace zephrune::testing
