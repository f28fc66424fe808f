// The GTK main loop and the windows that belong to it: making a window with its webview, telling
// the host when one is destroyed, and the theme they follow.
#include "platform/linux/gtk_event_loop.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/linux/color_scheme.h"
#include "platform/linux/main_thread_tasks.h"
#include "platform/linux/missing_runtime_dialog.h"
#include "platform/linux/webkit_environment.h"
#include "platform/linux/webkit_loader.h"
#include "platform/linux/webview_window.h"
#include "platform/linux/window_widgets.h"
#include "util/main_thread.h"

namespace zephrune::platform::gtk {

namespace {

// Windows are kept by label. GTK's destroy signal removes them from the map and tells the host,
// and colour-scheme changes are sent to every window still listed.
class GtkEventLoop final : public EventLoop {
 public:
  GtkEventLoop() : m_color_scheme([this] { on_theme_changed(); }) {}

  // A window that outlives the loop no longer tells it of its end.
  ~GtkEventLoop() override {
    // on_destroy was connected with this loop as its data, so those handlers are removed before
    // the loop goes.
    for (const auto& [label, window] : m_windows) {
      if (GtkWidget* widget = window->widget()) g_signal_handlers_disconnect_by_data(widget, this);
    }
  }
  GtkEventLoop(const GtkEventLoop&) = delete;
  GtkEventLoop& operator=(const GtkEventLoop&) = delete;

  // Waits for the library if it is still loading (see start_loading_webkit).
  bool webview_runtime_installed() const override {
    util::assert_main_thread();
    return load_webkit() != nullptr;
  }

  Result<std::shared_ptr<Window>> create_window(const WindowOptions& config, WebviewOptions options) override;

  void show_missing_runtime_dialog(std::string_view download_url) override {
    util::assert_main_thread();
    gtk::show_missing_runtime_dialog(download_url);
  }

  // on_ready is posted rather than called, so it runs once gtk_main is dispatching. The call
  // blocks until quit(), then returns the code that quit() stored.
  int run(std::function<void()> on_ready, std::function<void(const std::string&)> on_window_destroyed) override {
    util::assert_main_thread();
    m_on_window_destroyed = std::move(on_window_destroyed);
    post_to_main_thread(std::move(on_ready));
    gtk_main();
    return m_exit_code;
  }

  void quit(int exit_code) override {
    // The exit code is stored in the same posted task that stops the loop, so it is set before
    // run() reads it.
    post_to_main_thread([this, exit_code] {
      m_exit_code = exit_code;
      gtk_main_quit();
    });
  }

  void post_to_main(std::function<void()> task) override { post_to_main_thread(std::move(task)); }

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);

  // Each window receives the same event, carrying "dark" or "light" as ColorScheme currently
  // reports it.
  void on_theme_changed() {
    const bool dark = m_color_scheme.dark();
    for (auto& [label, window] : m_windows) window->emit(window_events::kThemeChanged, dark ? "dark" : "light");
  }

  ColorScheme m_color_scheme;
  int m_exit_code = 0;
  std::function<void(const std::string&)> m_on_window_destroyed;
  // Reusing a label replaces the map entry. The earlier window's later destroy then matches no
  // entry, and on_destroy returns without telling the host.
  std::map<std::string, std::shared_ptr<GtkWebviewWindow>> m_windows;
};

Result<std::shared_ptr<Window>> GtkEventLoop::create_window(const WindowOptions& config, WebviewOptions options) {
  util::assert_main_thread();
  auto [webview, content] = build_webview(config, options);
  GtkWidget* window = build_window(config, options.icon, webview);

  auto handle = std::make_shared<GtkWebviewWindow>(options.label, window, webview, m_color_scheme,
                                                   std::move(options.on_message), std::move(options.on_window_event));
  handle->connect_events(config.drag_drop_enabled);
  // Messages are listened for only when a channel name is given.
  if (!options.message_channel.empty()) handle->listen_for_messages(std::move(content), options.message_channel);
  // The matching disconnect is in the destructor.
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkEventLoop::on_destroy), this);
  m_windows[options.label] = handle;

  // Loading starts before the window is shown, so a hidden window still loads its page.
  webkit().webkit_web_view_load_uri(reinterpret_cast<WebKitWebView*>(webview), options.start_url.c_str());
  if (config.visible) gtk_widget_show_all(window);
  if (config.focus) gtk_window_present(GTK_WINDOW(window));
  return std::shared_ptr<Window>(handle);
}

// The entry is found by widget, not label, because the signal only carries the widget. The label
// is copied before the erase invalidates the entry. forget_widgets runs first so the handle stops
// touching a widget that is going away, and the host is told last, once the map is consistent.
void GtkEventLoop::on_destroy(GtkWidget* widget, gpointer self) {
  auto* loop = static_cast<GtkEventLoop*>(self);
  const auto it = std::find_if(loop->m_windows.begin(), loop->m_windows.end(),
                               [widget](const auto& entry) { return entry.second->widget() == widget; });
  if (it == loop->m_windows.end()) return;
  const std::string label = it->first;
  it->second->forget_widgets();
  loop->m_windows.erase(it);
  if (loop->m_on_window_destroyed) loop->m_on_window_destroyed(label);
}

}  // namespace

// The thread is detached and never joined. If it cannot be created, the library loads instead on
// the first load_webkit call from the main thread.
void start_loading_webkit() {
  pthread_t thread{};
  const auto body = [](void*) -> void* {
    load_webkit();
    return nullptr;
  };
  if (pthread_create(&thread, nullptr, body, nullptr) == 0) pthread_detach(thread);
}

void start_gtk() {
  util::assert_main_thread();
  if (gtk_looks_for_gl()) {
    open_display();
    return;
  }
  // The static makes argument parsing run only once; its result is not used.
  [[maybe_unused]] static const bool started = gtk_parse_args(nullptr, nullptr) != FALSE;
}

bool open_display() {
  util::assert_main_thread();
  // The first outcome is cached, so after a failed start every later call also returns false.
  static const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
  return opened;
}

Result<std::unique_ptr<EventLoop>> create_event_loop() {
  if (!open_display()) return Error{"failed to open the display"};
  return std::unique_ptr<EventLoop>(std::make_unique<GtkEventLoop>());
}

}  // namespace zephrune::platform::gtk
