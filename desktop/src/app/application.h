// The application shell: shared state built from the context, the event loop, windows and exit.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/plugin.h"
#include "channel/channel_data_queue.h"
#include "channel/command_host.h"
#include "channel/event_target.h"
#include "channel/resource_table.h"
#include "platform/platform.h"

namespace zephrune::app {

/// A window of the application, with its own resource table.
struct WindowState {
  std::shared_ptr<platform::Window> window;
  channel::ResourceTable resources;
};

/// A webview of the application, with its own resource table.
struct WebviewState {
  std::string window_label;
  channel::ResourceTable resources;
};

/// The exit code with which a relaunch asks the loop to stop; it never reaches the system.
inline constexpr int kRestartExitCode = 2147483647;

/// The text of the missing-runtime failure, and where to get a runtime.
inline constexpr char kMissingRuntimeError[] = "Could not find the webview runtime, make sure it is installed";
inline constexpr char kWebviewRuntimeDownloadUrl[] = "https://webkitgtk.org/";

/// Scripts and schemes that later parts of the host add to every webview.
struct WebviewExtensions {
  std::vector<std::string> init_scripts;
  std::vector<std::pair<std::string, platform::SchemeHandler>> schemes;
  std::string message_channel;
  std::function<void(const std::string& webview_label, platform::ScriptMessage, platform::MessageReply)> on_message;
  /// Receives every window's own events (main thread).
  std::function<void(const std::string& window_label, platform::WindowEvent)> on_window_event;
  /// Told when a webview has gone with its window (main thread).
  std::vector<std::function<void(const std::string& webview_label)>> on_webview_gone;
};

/// Hands an event to the page's listeners; the event plug-in provides it.
using EventEmitter =
    std::function<void(const std::string& event, const channel::Json& payload, const channel::EventTarget& target)>;

/// The running application: read-only configuration, plug-ins, windows and resource tables.
class Application final : public channel::CommandHost {
 public:
  Application(ApplicationContext context, std::string invoke_key, std::unique_ptr<platform::EventLoop> loop);

  const ApplicationContext& context() const { return m_context; }
  const AppConfig& config() const { return m_context.config; }
  const std::string& invoke_key() const { return m_invoke_key; }
  PluginRegistry& plugins() { return m_plugins; }
  platform::EventLoop& event_loop() { return *m_loop; }

  const std::vector<std::string>& captured_arguments() const { return m_arguments; }
  void set_captured_arguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }

  WebviewExtensions& webview_extensions() { return m_extensions; }

  // What command handlers see of the application; which thread may call what is said in
  // channel/command_host.h, and the main thread's part is checked here.
  channel::ResourceTable& resources() override { return m_resources; }
  channel::ResourceTable* window_resources(const std::string& label) override;
  channel::ResourceTable* webview_resources(const std::string& label) override;
  channel::ChannelDataQueue& channel_data() override { return m_channel_data; }
  std::shared_ptr<platform::Window> window(const std::string& label) override;
  std::shared_ptr<platform::Window> window_of_webview(const std::string& label) override;
  std::vector<std::string> window_labels() const override;
  std::vector<std::pair<std::string, std::string>> webview_labels() const override;
  void run_in_webview(const std::string& label, std::string script) override;
  void post_to_main(std::function<void()> task) override { m_loop->post_to_main(std::move(task)); }
  const std::string& package_name() const override { return m_context.package_info.name; }
  const util::Version& package_version() const override { return m_context.package_info.version; }
  const std::string& identifier() const override { return m_context.config.identifier; }

  /// Emits `event` with `payload` to the page's listeners that `target` reaches. Nothing is
  /// sent before the event plug-in is set up, or for a bad event name. Any thread; the page
  /// receives it on the main thread.
  void emit_event(const std::string& event, const channel::Json& payload, const channel::EventTarget& target);

  /// Where emit_event() hands events; set once, while the plug-ins are set up.
  void set_event_emitter(EventEmitter emitter) { m_emit_event = std::move(emitter); }

  /// Runs the loop until it stops, then delivers the exit event: the resource tables are
  /// emptied, and a pending relaunch starts the program again (never returning). Answers the
  /// exit code otherwise. Main thread.
  int run();

  /// Sets the restart flag and asks the loop to stop; the exit event relaunches. Main thread.
  void request_restart();

  /// Asks the loop to stop with `exit_code`; any thread.
  void request_exit(int exit_code);

  /// Empties every resource table and sends each window a hide request. Main thread.
  void exit_cleanup();

  bool restart_requested() const { return m_restart; }

  /// A command of the program's own command table (bare command names), or nullptr.
  const channel::Command* own_command(std::string_view name) const;
  void set_own_commands(std::map<std::string, channel::Command, std::less<>> commands) {
    m_own_commands = std::move(commands);
  }

 private:
  void on_ready();
  void create_window(const platform::WindowOptions& config);
  void empty_resource_tables();

  ApplicationContext m_context;
  std::string m_invoke_key;
  std::unique_ptr<platform::EventLoop> m_loop;
  PluginRegistry m_plugins;
  std::vector<std::string> m_arguments;
  WebviewExtensions m_extensions;
  channel::ResourceTable m_resources;
  channel::ChannelDataQueue m_channel_data;
  std::map<std::string, WindowState> m_windows;
  std::map<std::string, WebviewState> m_webviews;
  bool m_restart = false;
  std::map<std::string, channel::Command, std::less<>> m_own_commands;
  EventEmitter m_emit_event;
};

/// Creates the event loop; the platform layer provides it.
using EventLoopFactory = std::function<Result<std::unique_ptr<platform::EventLoop>>()>;

/// Collects the plug-ins and builds the application from the context.
class AppBuilder {
 public:
  explicit AppBuilder(std::string invoke_key) : m_invoke_key(std::move(invoke_key)) {}

  /// Registers a plug-in; a reserved name is fatal.
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);

  /// The shell's own plug-ins, attached (and set up) during the build before the arguments
  /// are captured, and the channel plug-in attached after them.
  AppBuilder& core_plugins(std::vector<std::unique_ptr<Plugin>> plugins);
  AppBuilder& channel_plugin(std::unique_ptr<Plugin> plugin);

  /// Adds a command of the program's own (called by its bare name). Zephrune itself has none.
  AppBuilder& command(std::string name, channel::Command command);

  /// Builds the application: shared state, event loop, core plug-ins, captured arguments,
  /// channel plug-in, then the set-up of the registered plug-ins in order.
  Result<std::unique_ptr<Application>> build(ApplicationContext context, const EventLoopFactory& make_loop,
                                             std::vector<std::string> arguments);

  const std::string& invoke_key() const { return m_invoke_key; }

 private:
  std::string m_invoke_key;
  std::vector<std::unique_ptr<Plugin>> m_plugins;
  std::vector<std::unique_ptr<Plugin>> m_core_plugins;
  std::unique_ptr<Plugin> m_channel_plugin;
  std::map<std::string, channel::Command, std::less<>> m_own_commands;
};

}  // namespace zephrune::app
