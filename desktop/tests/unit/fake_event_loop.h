// An event loop without a display: records windows and runs posted tasks when told to.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace zephrune::testing {

class FakeWindow final : public platform::Window {
 public:
  FakeWindow(std::string label, platform::WebviewOptions webview)
      : options(std::move(webview)), m_label(std::move(label)) {}
  const std::string& label() const override { return m_label; }
  void evaluate_script(std::string script) override { evaluated.push_back(std::move(script)); }
  void hide() override { hidden = true; }
  void set_menu_bar(std::shared_ptr<platform::MenuNode> menu, platform::MenuActivation on_activate) override {
    menu_bar = std::move(menu);
    menu_activation = std::move(on_activate);
    ++menu_bar_drawn;
  }
  void popup_menu(std::shared_ptr<platform::MenuNode> menu, platform::MenuActivation on_activate) override {
    popped_up = std::move(menu);
    menu_activation = std::move(on_activate);
  }
  /// What the platform does when the person activates an item of the last menu shown.
  void activate_menu_item(platform::MenuNode& item) {
    if (menu_activation) menu_activation(item);
  }
  platform::WindowState state() const override { return facts; }
  std::vector<platform::Monitor> monitors() const override { return displays; }
  std::optional<platform::Monitor> primary_monitor() const override {
    return displays.empty() ? std::nullopt : std::optional<platform::Monitor>(displays.front());
  }
  std::optional<platform::Monitor> current_monitor() const override { return primary_monitor(); }
  platform::Position cursor_position() const override { return cursor; }
  bool dark_theme() const override { return dark; }
  void toggle_maximize() override { facts.maximized = !facts.maximized; }

  platform::WebviewOptions options;
  std::vector<std::string> evaluated;
  bool hidden = false;
  std::shared_ptr<platform::MenuNode> menu_bar;
  int menu_bar_drawn = 0;
  std::shared_ptr<platform::MenuNode> popped_up;
  platform::MenuActivation menu_activation;
  // What the window reports: a 1100 x 760 window at (10, 20) on one 1600 x 1200 display.
  platform::WindowState facts = [] {
    platform::WindowState state;
    state.title = "Zephrune";
    state.inner_position = {10, 20};
    state.inner_size = {1100, 760};
    state.outer_position = {10, 20};
    state.outer_size = {1100, 760};
    state.webview_size = {1100, 760};
    state.decorated = state.resizable = state.maximizable = state.minimizable = state.closable = true;
    state.visible = state.enabled = state.focused = true;
    return state;
  }();
  std::vector<platform::Monitor> displays = {{"Screen", {0, 0}, {1600, 1200}, {0, 0}, {1600, 1170}, 1.0}};
  platform::Position cursor = {5, 6};
  bool dark = false;

 private:
  std::string m_label;
};

class FakeEventLoop final : public platform::EventLoop {
 public:
  explicit FakeEventLoop(bool runtime = true) : runtime_installed(runtime) {}

  bool webview_runtime_installed() const override { return runtime_installed; }

  Result<std::shared_ptr<platform::Window>> create_window(const platform::WindowOptions& config,
                                                          platform::WebviewOptions options) override {
    created_configs.push_back(config);
    auto window = std::make_shared<FakeWindow>(config.label, std::move(options));
    windows[config.label] = window;
    return std::shared_ptr<platform::Window>(window);
  }

  void show_missing_runtime_dialog(std::string_view url) override { dialog_url = std::string(url); }

  /// Runs on_ready, then `script` (the test's actions), then pending tasks until quit.
  int run(std::function<void()> on_ready, std::function<void(const std::string&)> on_destroyed) override {
    destroy = std::move(on_destroyed);
    on_ready();
    if (script) script(*this);
    drain();
    return exit_code;
  }

  void quit(int code) override {
    post_to_main([this, code] {
      exit_code = code;
      stopped = true;
    });
  }

  void post_to_main(std::function<void()> task) override {
    // A loop that has stopped destroys what is posted to it unrun, as GLib's does.
    if (drops_posted_tasks) return;
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
  }

  /// Runs posted tasks until the loop is stopped or none are left.
  void drain() {
    while (!stopped) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  /// Runs posted tasks until `done` holds; false when `timeout` passes first. The bound is
  /// generous because asynchronous commands run slowly under the sanitizers.
  bool drain_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void close_window(const std::string& label) {
    windows.erase(label);
    destroy(label);
  }

  bool runtime_installed;
  std::vector<platform::WindowOptions> created_configs;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows;
  std::string dialog_url;
  std::function<void(FakeEventLoop&)> script;
  std::function<void(const std::string&)> destroy;
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  int exit_code = -1;
  bool stopped = false;
  std::atomic<bool> drops_posted_tasks = false;
};

}  // namespace zephrune::testing
