// GTK main loop, the window with its WebKit webview, custom schemes and the missing-runtime dialog.
#include "platform/linux/gtk_event_loop.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <map>
#include <utility>

#include "platform/linux/color_scheme.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/gtk_menu.h"
#include "platform/linux/webkit_environment.h"
#include "platform/linux/webkit_loader.h"
#include "util/main_thread.h"
#include "util/text.h"

namespace zephrune::platform::gtk {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_task(gpointer data) { delete static_cast<Task*>(data); }

// The one way work reaches the main thread: the closure is owned by the source, so it is freed
// even if the loop ends before it runs.
void post(Task task) { g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, new Task(std::move(task)), &destroy_task); }

// ---- custom scheme requests -------------------------------------------------------------

// One pending request. Answered exactly once; an unanswered request fails when dropped.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request) : m_request(retain(request)) {}
  ~PendingRequest() {
    if (m_answered.exchange(true)) return;
    auto request = std::move(m_request);
    post([request] {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "request was not answered");
      webkit().webkit_uri_scheme_request_finish_error(request.get(), error);
      g_error_free(error);
    });
  }

  void answer(util::SchemeResponse response) {
    if (m_answered.exchange(true)) return;
    // An answer made on the main thread (a synchronous command) goes to the webview at once.
    if (util::is_main_thread()) {
      finish(m_request.get(), response);
      return;
    }
    // The reference moves into the posted task, so the last unref of the request happens on the
    // main thread however late this object goes on a worker.
    post([request = std::move(m_request), response = std::move(response)] { finish(request.get(), response); });
  }

 private:
  static void finish(WebKitURISchemeRequest* request, const util::SchemeResponse& response) {
    const WebKitApi& api = webkit();
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto answer = adopt(api.webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    api.webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = api.soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      api.soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (util::equals_ignore_ascii_case(name, "Content-Type")) {
        api.webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
      }
    }
    api.webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
    api.webkit_uri_scheme_request_finish_with_response(request, answer.get());
  }

  GObjectPtr<WebKitURISchemeRequest> m_request;
  std::atomic<bool> m_answered{false};
};

util::SchemeRequest read_request(WebKitURISchemeRequest* request) {
  const WebKitApi& api = webkit();
  util::SchemeRequest out;
  out.url = api.webkit_uri_scheme_request_get_uri(request);
  if (const char* method = api.webkit_uri_scheme_request_get_http_method(request)) out.method = method;
  if (SoupMessageHeaders* headers = api.webkit_uri_scheme_request_get_http_headers(request)) {
    api.soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<util::SchemeRequest*>(data)->headers.emplace_back(name, value);
        },
        &out);
  }
  if (auto body = adopt(api.webkit_uri_scheme_request_get_http_body(request))) {
    // Bodies are small command payloads; reading them here keeps the handler simple. One byte
    // past the limit is enough to refuse a larger one, so the rest is never read.
    std::uint8_t buffer[16384];
    while (out.body.size() <= util::kMaxRequestBodyBytes) {
      const std::size_t wanted = std::min(sizeof buffer, util::kMaxRequestBodyBytes + 1 - out.body.size());
      const gssize n = g_input_stream_read(body.get(), buffer, wanted, nullptr, nullptr);
      if (n <= 0) break;
      out.body.insert(out.body.end(), buffer, buffer + n);
    }
  }
  return out;
}

// Each window has a web context of its own, so a scheme binding knows its webview.
struct SchemeBinding {
  SchemeHandler handler;
  std::string webview_label;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* binding = static_cast<SchemeBinding*>(data);
  auto pending = std::make_shared<PendingRequest>(request);
  util::SchemeRequest read = read_request(request);
  read.webview_label = binding->webview_label;
  binding->handler(std::move(read), [pending](util::SchemeResponse response) { pending->answer(std::move(response)); });
}

// ---- windows ------------------------------------------------------------------------------

class GtkWebviewWindow final : public Window, public std::enable_shared_from_this<GtkWebviewWindow> {
 public:
  GtkWebviewWindow(std::string label, GtkWidget* window, GtkWidget* webview, const ColorScheme& color_scheme,
                   std::function<void(ScriptMessage, MessageReply)> on_message,
                   std::function<void(WindowEvent)> on_window_event)
      : m_label(std::move(label)),
        m_window(window),
        m_webview(webview),
        m_color_scheme(color_scheme),
        m_on_message(std::move(on_message)),
        m_on_window_event(std::move(on_window_event)) {}

  const std::string& label() const override { return m_label; }

  void evaluate_script(std::string script) override {
    assert(util::is_main_thread() && "webviews belong to the main thread");
    if (m_webview == nullptr) return;
    webkit().webkit_web_view_evaluate_javascript(reinterpret_cast<WebKitWebView*>(m_webview), script.c_str(),
                                                 static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
  }

  void hide() override {
    if (m_window != nullptr) gtk_widget_hide(m_window);
  }

  void set_menu_bar(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) override {
    if (WindowMenus* menus = window_menus()) menus->set_menu_bar(menu, std::move(on_activate));
  }

  void popup_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) override {
    if (WindowMenus* menus = window_menus()) menus->popup(menu, std::move(on_activate));
  }

  WindowState state() const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::optional<Monitor> current_monitor() const override;
  Position cursor_position() const override;
  bool dark_theme() const override { return m_color_scheme.dark(); }
  void toggle_maximize() override;
  ~GtkWebviewWindow() override { stop_listening(); }

  /// Keeps the script-message handler's connection, to disconnect it when the window goes.
  void listen_for_messages(GObjectPtr<WebKitUserContentManager> content, gulong handler) {
    m_content = std::move(content);
    m_message_handler = handler;
  }

  void forget_widgets() {
    if (m_menus) m_menus->forget_widgets();
    stop_listening();
    m_window = nullptr;
    m_webview = nullptr;
  }

  GtkWidget* webview() const { return m_webview; }
  /// The address of the document that the webview shows: recorded when a load commits, so a
  /// load that has only started leaves it on the document still shown.
  const std::string& committed_uri() const { return m_committed_uri; }
  void deliver(ScriptMessage message, MessageReply reply) {
    if (m_on_message) m_on_message(std::move(message), std::move(reply));
  }

  void emit(const char* name, nlohmann::ordered_json payload = nullptr) {
    if (m_on_window_event && m_window != nullptr) m_on_window_event(WindowEvent{name, std::move(payload)});
  }

  /// Tells the page about focus, size, place, scale and closing, and (with `drops`) takes file
  /// drops in the webview's place and reports them.
  void connect_events(bool drops);

 private:
  void stop_listening() {
    if (m_content && m_message_handler != 0) g_signal_handler_disconnect(m_content.get(), m_message_handler);
    m_message_handler = 0;
    m_content.reset();
  }

  WindowMenus* window_menus() {
    if (m_window == nullptr) return nullptr;
    // The webview's parent is the window's box, which holds the menu bar above it.
    if (!m_menus) {
      m_menus =
          std::make_unique<WindowMenus>(GTK_WINDOW(m_window), GTK_BOX(gtk_widget_get_parent(m_webview)), m_webview);
    }
    return m_menus.get();
  }

  int scale() const { return m_window == nullptr ? 1 : gtk_widget_get_scale_factor(m_window); }
  // A point in the window's widget coordinates as physical pixels in the content area.
  nlohmann::ordered_json content_point(int x, int y) const;

  static void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint time,
                           gpointer self);

  std::string m_label;
  GtkWidget* m_window;
  GtkWidget* m_webview;
  const ColorScheme& m_color_scheme;
  std::function<void(ScriptMessage, MessageReply)> m_on_message;
  std::function<void(WindowEvent)> m_on_window_event;
  std::string m_committed_uri;
  std::unique_ptr<WindowMenus> m_menus;
  std::optional<Size> m_last_size;
  std::optional<Position> m_last_position;
  // One drag over the window: its data is asked for on the first motion, and again on the drop.
  struct Drag {
    bool started = false;
    bool entered = false;
    bool dropping = false;
    nlohmann::ordered_json position;
  } m_drag;
  GObjectPtr<WebKitUserContentManager> m_content;
  gulong m_message_handler = 0;
};

Size physical(int width, int height, int scale) { return {width * scale, height * scale}; }

WindowState GtkWebviewWindow::state() const {
  WindowState s;
  if (m_window == nullptr) return s;
  GtkWindow* window = GTK_WINDOW(m_window);
  const int factor = scale();
  s.scale_factor = factor;
  if (const char* title = gtk_window_get_title(window)) s.title = title;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  s.inner_size = physical(width, height, factor);
  s.outer_size = s.inner_size;
  if (GdkWindow* surface = gtk_widget_get_window(m_window)) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(surface, &x, &y);
    s.inner_position = {x * factor, y * factor};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    s.outer_position = {frame.x * factor, frame.y * factor};
    s.outer_size = physical(frame.width, frame.height, factor);
    const GdkWindowState flags = gdk_window_get_state(surface);
    s.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    s.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  if (m_webview != nullptr) {
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(m_webview, m_window, 0, 0, &x, &y);
    s.webview_position = {x * factor, y * factor};
    s.webview_size =
        physical(gtk_widget_get_allocated_width(m_webview), gtk_widget_get_allocated_height(m_webview), factor);
  }
  s.maximized = gtk_window_is_maximized(window);
  s.focused = gtk_window_is_active(window);
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  // GTK offers maximising only to a window that can be resized, and the window managers offer
  // minimising to ordinary windows; neither is kept anywhere else.
  s.maximizable = s.resizable;
  s.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
  s.closable = gtk_window_get_deletable(window);
  s.visible = gtk_widget_is_visible(m_window);
  s.enabled = gtk_widget_get_sensitive(m_window);
  return s;
}

Monitor to_monitor(GdkMonitor* monitor, int index) {
  Monitor out;
  const int factor = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  out.name = model != nullptr && *model != '\0' ? model : "Monitor " + std::to_string(index + 1);
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  out.position = {area.x * factor, area.y * factor};
  out.size = physical(area.width, area.height, factor);
  gdk_monitor_get_workarea(monitor, &area);
  out.work_area_position = {area.x * factor, area.y * factor};
  out.work_area_size = physical(area.width, area.height, factor);
  out.scale_factor = factor;
  return out;
}

GdkDisplay* display_of(GtkWidget* window) {
  return window != nullptr ? gtk_widget_get_display(window) : gdk_display_get_default();
}

std::optional<Monitor> monitor_with_index(GdkDisplay* display, GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return to_monitor(monitor, i);
  }
  return to_monitor(monitor, 0);
}

std::vector<Monitor> GtkWebviewWindow::monitors() const {
  GdkDisplay* display = display_of(m_window);
  std::vector<Monitor> out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(to_monitor(gdk_display_get_monitor(display, i), i));
  return out;
}

std::optional<Monitor> GtkWebviewWindow::primary_monitor() const {
  GdkDisplay* display = display_of(m_window);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Without a primary one set, the first monitor is the one that windows open on.
  if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
  return monitor_with_index(display, primary);
}

std::optional<Monitor> GtkWebviewWindow::current_monitor() const {
  GdkDisplay* display = display_of(m_window);
  GdkWindow* surface = m_window != nullptr ? gtk_widget_get_window(m_window) : nullptr;
  if (surface == nullptr) return primary_monitor();
  return monitor_with_index(display, gdk_display_get_monitor_at_window(display, surface));
}

Position GtkWebviewWindow::cursor_position() const {
  GdkDisplay* display = display_of(m_window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return {};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x * scale(), y * scale()};
}

void GtkWebviewWindow::toggle_maximize() {
  if (m_window == nullptr || !gtk_window_get_resizable(GTK_WINDOW(m_window))) return;
  if (gtk_window_is_maximized(GTK_WINDOW(m_window))) {
    gtk_window_unmaximize(GTK_WINDOW(m_window));
  } else {
    gtk_window_maximize(GTK_WINDOW(m_window));
  }
}

nlohmann::ordered_json GtkWebviewWindow::content_point(int x, int y) const {
  int left = 0;
  int top = 0;
  if (m_webview != nullptr) gtk_widget_translate_coordinates(m_webview, m_window, 0, 0, &left, &top);
  return {{"x", (x - left) * scale()}, {"y", (y - top) * scale()}};
}

void GtkWebviewWindow::connect_events(bool drops) {
  g_signal_connect(m_webview, "load-changed", G_CALLBACK(&GtkWebviewWindow::on_load_changed), this);
  g_signal_connect(m_window, "focus-in-event", G_CALLBACK(&GtkWebviewWindow::on_focus_in), this);
  g_signal_connect(m_window, "focus-out-event", G_CALLBACK(&GtkWebviewWindow::on_focus_out), this);
  g_signal_connect(m_window, "configure-event", G_CALLBACK(&GtkWebviewWindow::on_configure), this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkWebviewWindow::on_delete), this);
  g_signal_connect(m_window, "notify::scale-factor", G_CALLBACK(&GtkWebviewWindow::on_scale), this);
  if (!drops) return;
  // The window, not the webview, is where files land: the webview has no drop target, so GTK
  // hands drops over it to the window.
  static GtkTargetEntry uri_list = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_dest_set(m_window, static_cast<GtkDestDefaults>(0), &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(m_window, "drag-motion", G_CALLBACK(&GtkWebviewWindow::on_drag_motion), this);
  g_signal_connect(m_window, "drag-leave", G_CALLBACK(&GtkWebviewWindow::on_drag_leave), this);
  g_signal_connect(m_window, "drag-drop", G_CALLBACK(&GtkWebviewWindow::on_drag_drop), this);
  g_signal_connect(m_window, "drag-data-received", G_CALLBACK(&GtkWebviewWindow::on_drag_data), this);
}

void GtkWebviewWindow::on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // Until a load commits, the old document still runs and posts messages, while the webview
  // may already give the address asked for (a load started through the API does at once).
  const char* uri = webkit().webkit_web_view_get_uri(webview);
  static_cast<GtkWebviewWindow*>(self)->m_committed_uri = uri != nullptr ? uri : "";
}

gboolean GtkWebviewWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebviewWindow*>(self)->emit(window_events::kFocused);
  return FALSE;
}

gboolean GtkWebviewWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebviewWindow*>(self)->emit(window_events::kBlurred);
  return FALSE;
}

gboolean GtkWebviewWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkWebviewWindow*>(data);
  const int factor = self->scale();
  const Size size = physical(event->width, event->height, factor);
  if (!self->m_last_size || self->m_last_size->width != size.width || self->m_last_size->height != size.height) {
    self->m_last_size = size;
    self->emit(window_events::kResized, {{"width", size.width}, {"height", size.height}});
  }
  const Position place = self->state().outer_position;
  if (!self->m_last_position || self->m_last_position->x != place.x || self->m_last_position->y != place.y) {
    const bool first = !self->m_last_position;
    self->m_last_position = place;
    // The first configuration only tells where the window was put, not that it moved.
    if (!first) self->emit(window_events::kMoved, {{"x", place.x}, {"y", place.y}});
  }
  return FALSE;
}

gboolean GtkWebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // Told, never asked: the window closes all the same.
  static_cast<GtkWebviewWindow*>(self)->emit(window_events::kCloseRequested);
  return FALSE;
}

void GtkWebviewWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebviewWindow*>(data);
  const WindowState state = self->state();
  self->emit(window_events::kScaleChanged,
             {{"scaleFactor", state.scale_factor},
              {"size", {{"width", state.inner_size.width}, {"height", state.inner_size.height}}}});
}

gboolean GtkWebviewWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time,
                                          gpointer data) {
  auto* self = static_cast<GtkWebviewWindow*>(data);
  self->m_drag.position = self->content_point(x, y);
  if (!self->m_drag.started) {
    // The paths come with the data; the enter event waits for it.
    self->m_drag = Drag{true, false, false, self->m_drag.position};
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else if (self->m_drag.entered) {
    self->emit(window_events::kDragOver, {{"position", self->m_drag.position}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void GtkWebviewWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  // GTK also leaves just before a drop; only a leave that no drop follows is reported.
  auto* self = static_cast<GtkWebviewWindow*>(data);
  std::weak_ptr<GtkWebviewWindow> weak = self->weak_from_this();
  post([weak] {
    auto window = weak.lock();
    if (!window || window->m_drag.dropping || !window->m_drag.started) return;
    const bool entered = window->m_drag.entered;
    window->m_drag = Drag{};
    if (entered) window->emit(window_events::kDragLeave);
  });
}

gboolean GtkWebviewWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time,
                                        gpointer data) {
  auto* self = static_cast<GtkWebviewWindow*>(data);
  self->m_drag.started = true;
  self->m_drag.dropping = true;
  self->m_drag.position = self->content_point(x, y);
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void GtkWebviewWindow::on_drag_data(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                                    guint time, gpointer self_data) {
  auto* self = static_cast<GtkWebviewWindow*>(self_data);
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      // Only files have paths; other addresses in the list are left out.
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.push_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (self->m_drag.dropping) {
    const nlohmann::ordered_json position = self->m_drag.position;
    self->m_drag = Drag{};
    gtk_drag_finish(context, /*success=*/TRUE, /*del=*/FALSE, time);
    self->emit(window_events::kDragDrop, {{"paths", std::move(paths)}, {"position", position}});
    return;
  }
  if (self->m_drag.started && !self->m_drag.entered) {
    self->m_drag.entered = true;
    self->emit(window_events::kDragEnter, {{"paths", std::move(paths)}, {"position", self->m_drag.position}});
  }
}

// The webview's reply to one message. The page's post settles when it is answered, or with no
// value when the last reference goes unanswered; either happens on the main thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(webkit().webkit_script_message_reply_ref(reply)), m_context(retain(context)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { release(); }

  void send(const std::string& json) {
    assert(util::is_main_thread() && "replies reach the webview on the main thread");
    if (m_reply == nullptr) return;
    const WebKitApi& api = webkit();
    // Sent as text for the page to parse: quicker than building the object here, which the
    // webview would then copy across to the page.
    auto value = adopt(api.jsc_value_new_string(m_context.get(), json.c_str()));
    api.webkit_script_message_reply_return_value(m_reply, value.get());
    release();
  }

 private:
  void release() {
    WebKitScriptMessageReply* reply = std::exchange(m_reply, nullptr);
    if (reply == nullptr) return;
    // The value's context stays alive until the reply has gone.
    auto finish = [reply, context = std::move(m_context)] { webkit().webkit_script_message_reply_unref(reply); };
    if (util::is_main_thread()) {
      finish();
      return;
    }
    post(std::move(finish));
  }

  WebKitScriptMessageReply* m_reply;
  GObjectPtr<JSCContext> m_context;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<GtkWebviewWindow*>(data);
  const WebKitApi& api = webkit();
  // Anything but a text is no call; the post settles with no value.
  if (!api.jsc_value_is_string(value)) return TRUE;
  char* text = api.jsc_value_to_string(value);
  // The caller is the document committed in the webview. WebKitGTK does not say which frame
  // sent a message, so the webview's own address is all there is; it is taken as of the last
  // commit, never the address of a load still pending.
  ScriptMessage message{text, window->committed_uri()};
  g_free(text);
  auto pending = std::make_shared<PendingReply>(reply, api.jsc_value_get_context(value));
  window->deliver(std::move(message), [pending](const std::string& json) { pending->send(json); });
  return TRUE;
}

class GtkEventLoop final : public EventLoop {
 public:
  GtkEventLoop() : m_color_scheme([this] { on_theme_changed(); }) {}

  // Waits for the library if it is still loading (see start_loading_webkit).
  bool webview_runtime_installed() const override { return load_webkit() != nullptr; }

  Result<std::shared_ptr<Window>> create_window(const WindowOptions& config, WebviewOptions options) override;

  void show_missing_runtime_dialog(std::string_view download_url) override;

  int run(std::function<void()> on_ready, std::function<void(const std::string&)> on_window_destroyed) override {
    m_on_window_destroyed = std::move(on_window_destroyed);
    post(std::move(on_ready));
    gtk_main();
    return m_exit_code;
  }

  void quit(int exit_code) override {
    post([this, exit_code] {
      m_exit_code = exit_code;
      gtk_main_quit();
    });
  }

  void post_to_main(std::function<void()> task) override { post(std::move(task)); }

 private:
  static void on_destroy(GtkWidget*, gpointer data);

  void on_theme_changed() {
    const bool dark = m_color_scheme.dark();
    for (auto& [label, window] : m_windows) window->emit(window_events::kThemeChanged, dark ? "dark" : "light");
  }

  ColorScheme m_color_scheme;
  int m_exit_code = 0;
  std::function<void(const std::string&)> m_on_window_destroyed;
  std::map<std::string, std::shared_ptr<GtkWebviewWindow>> m_windows;
  // Kept for the life of the process: the webview context calls them until it is gone.
  std::vector<std::unique_ptr<SchemeBinding>> m_bindings;
};

// The window manager reads the icon from the window (on X11, its _NET_WM_ICON property).
void set_window_icon(GtkWindow* window, const IconPixels& icon) {
  const std::size_t row = std::size_t{4} * icon.width;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != row * icon.height) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, /*has_alpha=*/TRUE, /*bits_per_sample=*/8,
                                                static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                static_cast<int>(row)));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf.get());
}

void set_size_limits(GtkWindow* window, const WindowOptions& config) {
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_width || config.min_height) {
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = config.max_width ? static_cast<int>(*config.max_width) : G_MAXINT;
    hints.max_height = config.max_height ? static_cast<int>(*config.max_height) : G_MAXINT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

struct DestroyContext {
  GtkEventLoop* loop;
  std::string label;
};

Result<std::shared_ptr<Window>> GtkEventLoop::create_window(const WindowOptions& config, WebviewOptions options) {
  const WebKitApi& api = webkit();

  // The profile (local storage among it) lives in the data folder; a missing folder means an
  // ephemeral profile, which the configuration never asks for.
  auto data_manager =
      adopt(options.data_directory
                ? api.webkit_website_data_manager_new("base-data-directory", options.data_directory->c_str(),
                                                      "base-cache-directory", options.data_directory->c_str(), nullptr)
                : api.webkit_website_data_manager_new("is-ephemeral", TRUE, nullptr));
  auto context = adopt(api.webkit_web_context_new_with_website_data_manager(data_manager.get()));

  WebKitSecurityManager* security = api.webkit_web_context_get_security_manager(context.get());
  for (auto& [scheme, handler] : options.schemes) {
    // Secure and CORS-enabled: the page keeps local storage and may call the service and the host.
    api.webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    api.webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    m_bindings.push_back(std::make_unique<SchemeBinding>(SchemeBinding{std::move(handler), options.label}));
    api.webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), &on_scheme_request,
                                               m_bindings.back().get(), nullptr);
  }

  auto content = adopt(api.webkit_user_content_manager_new());
  for (const std::string& source : options.init_scripts) {
    WebKitUserScript* script =
        api.webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    api.webkit_user_content_manager_add_script(content.get(), script);
    api.webkit_user_script_unref(script);
  }

  auto settings = adopt(api.webkit_settings_new());
  api.webkit_settings_set_enable_developer_extras(settings.get(), config.devtools.value_or(false));
  api.webkit_settings_set_hardware_acceleration_policy(settings.get(), options.accelerated_compositing
                                                                           ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* webview =
      GTK_WIDGET(g_object_new(api.webkit_web_view_get_type(), "web-context", context.get(), "user-content-manager",
                              content.get(), "settings", settings.get(), nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
  if (options.icon) set_window_icon(GTK_WINDOW(window), *options.icon);
  set_size_limits(GTK_WINDOW(window), config);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skip_taskbar);
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  if (!config.maximizable || !config.minimizable) {
    // The window manager reads which buttons to offer from the realized window.
    gtk_widget_realize(window);
    int functions = GDK_FUNC_ALL;  // with ALL set, the other flags name what is left out
    if (!config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (!config.minimizable) functions |= GDK_FUNC_MINIMIZE;
    gdk_window_set_functions(gtk_widget_get_window(window), static_cast<GdkWMFunction>(functions));
  }
  // A box, so that a menu bar can go above the webview.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), webview, /*expand=*/TRUE, /*fill=*/TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  if (config.drag_drop_enabled) {
    // Files dropped on the window belong to the shell, not the webview: a webview that took
    // them would leave the page for the dropped file.
    gtk_drag_dest_unset(webview);
  }

  auto handle = std::make_shared<GtkWebviewWindow>(options.label, window, webview, m_color_scheme,
                                                   std::move(options.on_message), std::move(options.on_window_event));
  handle->connect_events(config.drag_drop_enabled);
  if (!options.message_channel.empty()) {
    // A handler with a reply: each answer settles the page's post, with no script run per answer.
    const std::string signal = "script-message-with-reply-received::" + options.message_channel;
    handle->listen_for_messages(
        content, g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(&on_script_message), handle.get()));
    api.webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), options.message_channel.c_str(), nullptr);
  }

  g_signal_connect_data(
      window, "destroy", G_CALLBACK(&GtkEventLoop::on_destroy), new DestroyContext{this, options.label},
      [](gpointer data, GClosure*) { delete static_cast<DestroyContext*>(data); }, static_cast<GConnectFlags>(0));
  m_windows[options.label] = handle;

  api.webkit_web_view_load_uri(reinterpret_cast<WebKitWebView*>(webview), options.start_url.c_str());
  if (config.visible) gtk_widget_show_all(window);
  if (config.focus) gtk_window_present(GTK_WINDOW(window));
  return std::shared_ptr<Window>(handle);
}

void GtkEventLoop::on_destroy(GtkWidget*, gpointer data) {
  auto* context = static_cast<DestroyContext*>(data);
  GtkEventLoop* loop = context->loop;
  const std::string label = context->label;
  if (auto it = loop->m_windows.find(label); it != loop->m_windows.end()) {
    it->second->forget_widgets();
    loop->m_windows.erase(it);
  }
  if (loop->m_on_window_destroyed) loop->m_on_window_destroyed(label);
}

gboolean on_dialog_link(GtkLabel*, const char* uri, gpointer) {
  // The dialog stays open: the link only hands the address to the default browser.
  g_app_info_launch_default_for_uri(uri, launch_context_for_others().get(), nullptr);
  return TRUE;
}

void GtkEventLoop::show_missing_runtime_dialog(std::string_view download_url) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  const std::string url(download_url);
  gchar* escaped = g_markup_escape_text(url.c_str(), -1);
  const std::string markup =
      std::string("Could not find the WebKitGTK Runtime.\n\nMake sure it is installed or download it from <a href=\"") +
      escaped + "\">" + escaped +
      "</a>\n\nYou may have it installed on another user account, but it is not available for this one.\n";
  g_free(escaped);
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup.c_str());
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* child = children; child != nullptr; child = child->next) {
    if (GTK_IS_LABEL(child->data)) g_signal_connect(child->data, "activate-link", G_CALLBACK(&on_dialog_link), nullptr);
  }
  g_list_free(children);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

void start_loading_webkit() {
  pthread_t thread{};
  const auto body = [](void*) -> void* {
    load_webkit();
    return nullptr;
  };
  if (pthread_create(&thread, nullptr, body, nullptr) == 0) pthread_detach(thread);
}

bool open_display() {
  assert(util::is_main_thread() && "GTK belongs to the main thread");
  static const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
  return opened;
}

Result<std::unique_ptr<EventLoop>> create_event_loop() {
  if (!open_display()) return Error{"failed to open the display"};
  return std::unique_ptr<EventLoop>(std::make_unique<GtkEventLoop>());
}

}  // namespace zephrune::platform::gtk
