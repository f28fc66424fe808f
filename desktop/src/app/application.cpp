// The application shell's build, run and exit.
#include "app/application.h"

#include <unistd.h>

#include <cassert>

#include "app/paths.h"
#include "app/rendering.h"
#include "app/runtime.h"
#include "app/startup.h"
#include "assets/asset_origin.h"
#include "assets/asset_server.h"
#include "build_values.h"
#include "util/fatal.h"
#include "util/main_thread.h"

namespace zephrune::app {

// Every member function dereferences m_loop without a check, so the loop handed in must not be
// null.
Application::Application(ApplicationContext context, std::string invoke_key, std::unique_ptr<platform::EventLoop> loop)
    : m_context(std::move(context)), m_invoke_key(std::move(invoke_key)), m_loop(std::move(loop)) {}

// Answers nullptr for an unknown label, so a caller can tell a closed window from an empty table.
// The pointer stays valid until the close handler in run() erases that window's entry.
channel::ResourceTable* Application::window_resources(const std::string& label) {
  util::assert_main_thread();
  const auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : &it->second.resources;
}

channel::ResourceTable* Application::webview_resources(const std::string& label) {
  util::assert_main_thread();
  const auto it = m_webviews.find(label);
  return it == m_webviews.end() ? nullptr : &it->second.resources;
}

// This is a two-step lookup: the webview's entry gives its window label, which then gives the
// window. It answers nullptr if either entry is gone. For example, during a close the webview
// entry is erased first, so this already fails for that label.
std::shared_ptr<platform::Window> Application::window_of_webview(const std::string& label) {
  util::assert_main_thread();
  const auto webview = m_webviews.find(label);
  if (webview == m_webviews.end()) return nullptr;
  const auto window = m_windows.find(webview->second.window_label);
  return window == m_windows.end() ? nullptr : window->second.window;
}

std::shared_ptr<platform::Window> Application::window(const std::string& label) {
  util::assert_main_thread();
  const auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : it->second.window;
}

// The label is copied and the script moved into the task, so the task can outlive the caller when
// it is posted. The lookup happens when the task runs, so a webview closed in the meantime is
// skipped without error.
void Application::run_in_webview(const std::string& label, std::string script) {
  auto run = [this, label, script = std::move(script)] {
    if (auto window = window_of_webview(label)) window->evaluate_script(script);
  };
  if (util::is_main_thread()) {
    run();
    return;
  }
  m_loop->post_to_main(std::move(run));
}

// Before set_event_emitter() has been called, the event is dropped here without notice.
void Application::emit_event(const std::string& event, const channel::Json& payload,
                             const channel::EventTarget& target) {
  if (m_emit_event) m_emit_event(event, payload, target);
}

// Labels come out in ascending order because m_windows is a std::map.
std::vector<std::string> Application::window_labels() const {
  util::assert_main_thread();
  std::vector<std::string> out;
  for (const auto& [label, state] : m_windows) out.push_back(label);
  return out;
}

std::vector<std::pair<std::string, std::string>> Application::webview_labels() const {
  util::assert_main_thread();
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [label, state] : m_webviews) out.emplace_back(label, state.window_label);
  return out;
}

// The first callback creates the configured windows once the loop is ready. The second handles a
// closed window. create_window registers the window and its webview under the same label, so one
// label clears both. The webview entry is erased before the on_webview_gone callbacks run, so
// window_of_webview() already answers nullptr inside them.
int Application::run() {
  util::assert_main_thread();
  const int exit_code = m_loop->run([this] { on_ready(); },
                                    [this](const std::string& label) {
                                      m_webviews.erase(label);
                                      for (const auto& gone : m_extensions.on_webview_gone) gone(label);
                                      m_channel_data.drop_webview(label);
                                      m_windows.erase(label);
                                      // Nothing keeps the program alive once the last window is gone.
                                      if (m_windows.empty()) m_loop->quit(0);
                                    });
  // The exit event.
  empty_resource_tables();
  // The tables are emptied before the relaunch, so resources held in them are released first.
  // exit_code is returned only when no restart is pending.
  if (m_restart) relaunch(m_arguments);
  return exit_code;
}

// The flag is set before the loop is asked to stop, so run() sees it once the loop returns. The
// restart exit code is then never returned by run().
void Application::request_restart() {
  util::assert_main_thread();
  m_restart = true;
  m_loop->quit(kRestartExitCode);
}

// There is no main-thread assertion here; calls from other threads depend on the loop's quit()
// accepting them.
void Application::request_exit(int exit_code) { m_loop->quit(exit_code); }

// Only the tables are emptied; the window and webview entries themselves stay in their maps.
void Application::empty_resource_tables() {
  m_resources.clear();
  for (auto& [label, state] : m_windows) state.resources.clear();
  for (auto& [label, state] : m_webviews) state.resources.clear();
}

// The hide is posted, not run now, and the task holds only a weak_ptr. A window that has closed by
// the time the task runs is skipped rather than kept alive by it.
void Application::exit_cleanup() {
  util::assert_main_thread();
  m_resources.clear();
  for (auto& [label, state] : m_windows) {
    state.resources.clear();
    std::weak_ptr<platform::Window> window = state.window;
    m_loop->post_to_main([window] {
      if (auto alive = window.lock()) alive->hide();
    });
  }
  for (auto& [label, state] : m_webviews) state.resources.clear();
}

// Only entries with create set are opened, in configuration order.
void Application::on_ready() {
  util::assert_main_thread();
  for (const platform::WindowOptions& window : m_context.config.windows) {
    if (window.create) create_window(window);
  }
}

// Without a webview runtime, the user sees the download dialog and then the process ends with a
// fatal error.
void Application::create_window(const platform::WindowOptions& config) {
  util::assert_main_thread();
  if (!m_loop->webview_runtime_installed()) {
    m_loop->show_missing_runtime_dialog(kWebviewRuntimeDownloadUrl);
    util::report_fatal_error(std::string("Failed to setup app: runtime error: ") + kMissingRuntimeError);
  }

  platform::WebviewOptions options;
  options.label = config.label;
  options.start_url = assets::start_url();
  options.data_directory = config.data_directory;
  // An explicit data directory wins. An incognito window without one gets none. Otherwise the
  // app's local data folder is used, and if that cannot be found the window still opens, without a
  // directory.
  if (!options.data_directory && !config.incognito) {
    Result<std::string> folder = app_local_data_dir(m_context.config.identifier);
    if (folder) {
      options.data_directory = *folder;
    } else {
      // Say so: the page's settings are kept in memory only and are gone after this run.
      const std::string line = folder.message() + ": the page's settings will not be kept after this run\n";
      [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
    }
  }
  // An explicit or derived directory is created as a private directory; failing to create it is
  // fatal.
  if (options.data_directory) {
    if (Status created = create_private_directory(*options.data_directory); !created) {
      util::report_fatal_error("Failed to setup app: " + created.message());
    }
  }

  // Init scripts are added in this order: extension scripts, plug-in page scripts, then the global
  // API scripts when with_global_api is on.
  options.init_scripts = m_extensions.init_scripts;
  for (std::string& script : m_plugins.page_scripts()) options.init_scripts.push_back(std::move(script));
  if (m_context.config.with_global_api) {
    for (std::string_view script : m_context.api_scripts) options.init_scripts.emplace_back(script);
  }
  options.schemes = m_extensions.schemes;
  // The origin is computed once and captured by value. The handler captures this, so the
  // Application must outlive any asset task still running on a worker.
  const std::string origin = assets::app_origin_url();
  options.schemes.emplace_back(
      build::kAssetScheme, [this, origin](util::SchemeRequest request, platform::Responder respond) {
        // The lookup, decompression and sniffing run on a worker.
        spawn_task([this, origin, request = std::move(request), respond = std::move(respond)] {
          respond(assets::serve_asset_request(m_context.assets, request, build::kAssetScheme, origin));
        });
      });
  options.icon = m_context.default_window_icon;
  options.accelerated_compositing = accelerated_compositing_for_this_run();
  options.message_channel = m_extensions.message_channel;
  // The message hook is installed only when an extension handler exists. It passes the label under
  // which both the window and its webview are registered.
  if (m_extensions.on_message) {
    options.on_message = [this, label = config.label](platform::ScriptMessage message, platform::MessageReply reply) {
      m_extensions.on_message(label, std::move(message), std::move(reply));
    };
  }

  if (m_extensions.on_window_event) {
    options.on_window_event = [this, label = config.label](platform::WindowEvent event) {
      m_extensions.on_window_event(label, std::move(event));
    };
  }

  // Failure is fatal. On success, operator[] records the window and its webview under
  // config.label, replacing any earlier entry with that label.
  Result<std::shared_ptr<platform::Window>> window = m_loop->create_window(config, std::move(options));
  if (!window) util::report_fatal_error("Failed to setup app: " + window.message());
  m_windows[config.label].window = std::move(*window);
  m_webviews[config.label].window_label = config.label;
}

// An invalid name is fatal. A plug-in with the same name as an earlier one replaces it and moves
// to the end of the registration order.
AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  if (Status valid = check_plugin_name(plugin->name()); !valid) util::report_fatal_error(valid.message());
  std::erase_if(m_plugins, [&](const auto& p) { return p->name() == plugin->name(); });
  m_plugins.push_back(std::move(plugin));
  return *this;
}

// std::less<> allows lookup by string_view without building a string. The pointer refers into
// m_own_commands.
const channel::Command* Application::own_command(std::string_view name) const {
  const auto it = m_own_commands.find(name);
  return it == m_own_commands.end() ? nullptr : &it->second;
}

// insert_or_assign means the last registration of a name wins.
AppBuilder& AppBuilder::command(std::string name, channel::Command command) {
  m_own_commands.insert_or_assign(std::move(name), std::move(command));
  return *this;
}

// This replaces any earlier list rather than appending to it.
AppBuilder& AppBuilder::core_plugins(std::vector<std::unique_ptr<Plugin>> plugins) {
  m_core_plugins = std::move(plugins);
  return *this;
}

AppBuilder& AppBuilder::channel_plugin(std::unique_ptr<Plugin> plugin) {
  m_channel_plugin = std::move(plugin);
  return *this;
}

// The main-thread check comes before the loop is created. The order of steps follows: own
// commands, registered plug-ins added, core plug-ins attached, arguments captured, channel plug-in
// attached, then all plug-ins initialised. The first failure returns its error and the partly
// built application is destroyed.
Result<std::unique_ptr<Application>> AppBuilder::build(ApplicationContext context, const EventLoopFactory& make_loop,
                                                       std::vector<std::string> arguments) {
  if (!util::is_main_thread()) return Error{"EventLoopCreation(\"the event loop must be created on the main thread\")"};
  Result<std::unique_ptr<platform::EventLoop>> loop = make_loop();
  if (!loop) return Error{"Runtime(CreateEventLoop(\"" + loop.message() + "\"))"};

  auto app = std::make_unique<Application>(std::move(context), m_invoke_key, std::move(*loop));
  app->set_own_commands(std::move(m_own_commands));
  for (auto& plugin : m_plugins) app->plugins().add(std::move(plugin));
  // The moved-from entries are null, so the list is cleared, as is the core list below.
  m_plugins.clear();

  // A default-constructed json is null; it is the settings given to the core and channel plug-ins.
  const nlohmann::ordered_json none;
  for (auto& plugin : m_core_plugins) {
    if (Status attached = app->plugins().attach(*app, std::move(plugin), none); !attached) return attached.error();
  }
  m_core_plugins.clear();
  app->set_captured_arguments(std::move(arguments));
  if (m_channel_plugin) {
    if (Status attached = app->plugins().attach(*app, std::move(m_channel_plugin), none); !attached) {
      return attached.error();
    }
  }
  // Initialisation gets the whole plugins section of the configuration.
  if (Status initialised = app->plugins().initialise(*app, app->config().plugins); !initialised) {
    return initialised.error();
  }
  return app;
}

}  // namespace zephrune::app
