// The window's Window methods, its signal handlers (focus, size, place, scale, closing, the
// committed document, script messages and file drags), and its menus.
#include "platform/linux/webview_window.h"

#include <utility>

#include "platform/linux/main_thread_tasks.h"
#include "platform/linux/script_replies.h"
#include "platform/linux/webkit_loader.h"
#include "util/main_thread.h"

namespace zephrune::platform::gtk {

namespace {

// Converts GTK's logical pixels to physical ones by the integer scale factor: 800 by 600 at scale
// 2 gives 1600 by 1200. Sizes and positions in this file are reported through it or the same
// multiplication.
Size physical(int width, int height, int scale) { return {width * scale, height * scale}; }

// The full geometry and the work area both come in logical pixels and are scaled by this monitor's
// own factor, not the window's. A monitor with a null or empty model is named by its one-based
// place, so index 0 gives "Monitor 1".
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

// Once forget_widgets() has cleared the window, monitor and pointer queries fall back to the
// default display.
GdkDisplay* display_of(GtkWidget* window) {
  return window != nullptr ? gtk_widget_get_display(window) : gdk_display_get_default();
}

// The index is looked up only so the fallback name numbers the monitor rightly; a monitor not in
// the display's list is named as index 0, and a null one gives no monitor.
std::optional<Monitor> monitor_with_index(GdkDisplay* display, GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return to_monitor(monitor, i);
  }
  return to_monitor(monitor, 0);
}

}  // namespace

// Only stores its arguments; no signal is connected until connect_events() and
// listen_for_messages() run, both passing this object as the handlers' data.
GtkWebviewWindow::GtkWebviewWindow(std::string label, GtkWidget* window, GtkWidget* webview,
                                   const ColorScheme& color_scheme,
                                   std::function<void(ScriptMessage, MessageReply)> on_message,
                                   std::function<void(WindowEvent)> on_window_event)
    : m_label(std::move(label)),
      m_window(window),
      m_webview(webview),
      m_color_scheme(color_scheme),
      m_on_message(std::move(on_message)),
      m_on_window_event(std::move(on_window_event)) {}

// A window object that goes while its widgets live (the loop let go of it) leaves no handler
// behind that would call it.
GtkWebviewWindow::~GtkWebviewWindow() { disconnect_handlers(); }

// Every handler in this file is connected with this object as its data, so disconnecting by data
// removes them all; the content manager's reference is dropped only after its handlers are gone.
void GtkWebviewWindow::disconnect_handlers() {
  if (m_window != nullptr) g_signal_handlers_disconnect_by_data(m_window, this);
  if (m_webview != nullptr) g_signal_handlers_disconnect_by_data(m_webview, this);
  if (m_content) g_signal_handlers_disconnect_by_data(m_content.get(), this);
  m_content.reset();
}

// The menus let go first, then handlers are disconnected while the pointers still name live
// objects, and only then are pointers and callbacks cleared, so later methods find null and do
// nothing and emit() sends nothing.
void GtkWebviewWindow::forget_widgets() {
  if (m_menus) m_menus->forget_widgets();
  disconnect_handlers();
  m_window = nullptr;
  m_webview = nullptr;
  m_on_message = nullptr;
  m_on_window_event = nullptr;
}

const std::string& GtkWebviewWindow::label() const {
  util::assert_main_thread();
  return m_label;
}

// The length is passed with the text and no callback is given, so the script's result and any
// error are discarded.
void GtkWebviewWindow::evaluate_script(std::string script) {
  util::assert_main_thread();
  if (m_webview == nullptr) return;
  webkit().webkit_web_view_evaluate_javascript(reinterpret_cast<WebKitWebView*>(m_webview), script.c_str(),
                                               static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
                                               nullptr);
}

void GtkWebviewWindow::hide() {
  util::assert_main_thread();
  if (m_window != nullptr) gtk_widget_hide(m_window);
}

// window_menus() answers null once the window is forgotten, so a menu bar set then is ignored.
void GtkWebviewWindow::set_menu_bar(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) {
  util::assert_main_thread();
  if (WindowMenus* menus = window_menus()) menus->set_menu_bar(menu, std::move(on_activate));
}

void GtkWebviewWindow::popup_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) {
  util::assert_main_thread();
  if (WindowMenus* menus = window_menus()) menus->popup(menu, std::move(on_activate));
}

bool GtkWebviewWindow::dark_theme() const {
  util::assert_main_thread();
  return m_color_scheme.dark();
}

// Created on first use and only while the window lives; the webview must already be packed in a
// box, since its parent is cast to one.
WindowMenus* GtkWebviewWindow::window_menus() {
  if (m_window == nullptr) return nullptr;
  // The webview's parent is the window's box, which holds the menu bar above it.
  if (!m_menus) {
    m_menus = std::make_unique<WindowMenus>(GTK_WINDOW(m_window), GTK_BOX(gtk_widget_get_parent(m_webview)), m_webview);
  }
  return m_menus.get();
}

// A forgotten window counts as scale 1, so conversions then pass logical values through unchanged.
int GtkWebviewWindow::scale() const { return m_window == nullptr ? 1 : gtk_widget_get_scale_factor(m_window); }

void GtkWebviewWindow::emit(const char* name, nlohmann::ordered_json payload) {
  if (m_on_window_event && m_window != nullptr) m_on_window_event(WindowEvent{name, std::move(payload)});
}

// A forgotten window gives a default state. The outer size equals the inner one until the window
// has its own GdkWindow, then takes the frame extents; with the frame's top at 70 and the surface
// origin at 100, scale 2 gives an outer y of 140 and an inner y of 200.
WindowState GtkWebviewWindow::state() const {
  util::assert_main_thread();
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
  // The webview's offset inside the window, such as the height of a menu bar above it: 30 logical
  // pixels at scale 2 give a y of 60.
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

// Monitors come in the display's order, which the one-based fallback names follow.
std::vector<Monitor> GtkWebviewWindow::monitors() const {
  util::assert_main_thread();
  GdkDisplay* display = display_of(m_window);
  std::vector<Monitor> out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(to_monitor(gdk_display_get_monitor(display, i), i));
  return out;
}

std::optional<Monitor> GtkWebviewWindow::primary_monitor() const {
  util::assert_main_thread();
  GdkDisplay* display = display_of(m_window);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Without a primary one set, the first monitor is the one that windows open on.
  if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
  return monitor_with_index(display, primary);
}

// Before the window is realised it has no surface to place, so the primary monitor stands in.
std::optional<Monitor> GtkWebviewWindow::current_monitor() const {
  util::assert_main_thread();
  GdkDisplay* display = display_of(m_window);
  GdkWindow* surface = m_window != nullptr ? gtk_widget_get_window(m_window) : nullptr;
  if (surface == nullptr) return primary_monitor();
  return monitor_with_index(display, gdk_display_get_monitor_at_window(display, surface));
}

// The pointer's place on the screen in logical pixels, scaled by the window's factor; a display
// without a pointer gives a default Position.
Position GtkWebviewWindow::cursor_position() const {
  util::assert_main_thread();
  GdkDisplay* display = display_of(m_window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return {};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x * scale(), y * scale()};
}

// A window that cannot be resized is left as it is, matching state(), which reports it as not
// maximizable.
void GtkWebviewWindow::toggle_maximize() {
  util::assert_main_thread();
  if (m_window == nullptr || !gtk_window_get_resizable(GTK_WINDOW(m_window))) return;
  if (gtk_window_is_maximized(GTK_WINDOW(m_window))) {
    gtk_window_unmaximize(GTK_WINDOW(m_window));
  } else {
    gtk_window_maximize(GTK_WINDOW(m_window));
  }
}

// Drag coordinates are relative to the window, but the page gets them relative to the webview and
// physical: with the webview at (0, 30), a point at (100, 50) at scale 2 becomes (200, 40).
nlohmann::ordered_json GtkWebviewWindow::content_point(int x, int y) const {
  int left = 0;
  int top = 0;
  if (m_webview != nullptr) gtk_widget_translate_coordinates(m_webview, m_window, 0, 0, &left, &top);
  return {{"x", (x - left) * scale()}, {"y", (y - top) * scale()}};
}

// Needs both widgets set; each handler gets this object as data, which disconnect_handlers()
// relies on. With `drops` false the window takes no file drags.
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
  // With no default behaviour GTK neither answers motions, fetches data nor finishes a drop, so
  // the drag handlers below call gdk_drag_status(), gtk_drag_get_data() and gtk_drag_finish()
  // themselves.
  gtk_drag_dest_set(m_window, static_cast<GtkDestDefaults>(0), &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(m_window, "drag-motion", G_CALLBACK(&GtkWebviewWindow::on_drag_motion), this);
  g_signal_connect(m_window, "drag-leave", G_CALLBACK(&GtkWebviewWindow::on_drag_leave), this);
  g_signal_connect(m_window, "drag-drop", G_CALLBACK(&GtkWebviewWindow::on_drag_drop), this);
  g_signal_connect(m_window, "drag-data-received", G_CALLBACK(&GtkWebviewWindow::on_drag_data), this);
}

// Only the commit changes the address that script messages are credited to; a null address is
// stored as empty.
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

// The size comes from the event, but the place is read from the frame through state(), not from
// the event. Only changes are reported: the first configure sends a resize, as no size was known,
// but no move.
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

// FALSE lets GTK's default handler go on and destroy the window.
gboolean GtkWebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // Told, never asked: the window closes all the same.
  static_cast<GtkWebviewWindow*>(self)->emit(window_events::kCloseRequested);
  return FALSE;
}

// The size is read after the factor changes, so the same logical size is reported in the new
// physical pixels: 800 wide becomes 1600 going from scale 1 to 2.
void GtkWebviewWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebviewWindow*>(data);
  const WindowState state = self->state();
  self->emit(window_events::kScaleChanged,
             {{"scaleFactor", state.scale_factor},
              {"size", {{"width", state.inner_size.width}, {"height", state.inner_size.height}}}});
}

// The first motion of a drag resets the state, marks it started and asks for the file list; the
// enter event waits in on_drag_data() for that list. Later motions report drag-over only after the
// enter went out. Each motion accepts a copy.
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

// The check is posted rather than made here, so a drop that arrives before the task runs sets
// `dropping` and silences this leave. The weak pointer covers an object gone by then. A drag whose
// data never came is cleared with no event, as no enter was sent.
void GtkWebviewWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  // GTK also leaves just before a drop; only a leave that no drop follows is reported.
  auto* self = static_cast<GtkWebviewWindow*>(data);
  std::weak_ptr<GtkWebviewWindow> weak = self->weak_from_this();
  post_to_main_thread([weak] {
    auto window = weak.lock();
    if (!window || window->m_drag.dropping || !window->m_drag.started) return;
    const bool entered = window->m_drag.entered;
    window->m_drag = Drag{};
    if (entered) window->emit(window_events::kDragLeave);
  });
}

// Setting `dropping` silences a pending leave and tells on_drag_data() that this delivery of the
// list is the drop, not the enter.
gboolean GtkWebviewWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time,
                                        gpointer data) {
  auto* self = static_cast<GtkWebviewWindow*>(data);
  self->m_drag.started = true;
  self->m_drag.dropping = true;
  self->m_drag.position = self->content_point(x, y);
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

// The one data signal serves both the drop and the enter: while dropping it finishes the drag and
// sends the drop, otherwise its first arrival after a motion sends the enter. Data for a drag
// already entered, or for none started, is ignored.
void GtkWebviewWindow::on_drag_data(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                                    guint time, gpointer self_data) {
  auto* self = static_cast<GtkWebviewWindow*>(self_data);
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  if (const GStrvPtr uris{gtk_selection_data_get_uris(data)}) {
    for (gchar** uri = uris.get(); *uri != nullptr; ++uri) {
      // Only files have paths; other addresses in the list are left out.
      if (const GCharPtr path{g_filename_from_uri(*uri, nullptr, nullptr)}) paths.push_back(path.get());
    }
  }
  // The state is cleared before the finish and the event, so the next drag starts fresh; the
  // position saved at the drop is copied out first.
  if (self->m_drag.dropping) {
    const nlohmann::ordered_json position = self->m_drag.position;
    self->m_drag = Drag{};
    // Success without delete: the action is a copy, so the source keeps its files.
    gtk_drag_finish(context, /*success=*/TRUE, /*del=*/FALSE, time);
    self->emit(window_events::kDragDrop, {{"paths", std::move(paths)}, {"position", position}});
    return;
  }
  if (self->m_drag.started && !self->m_drag.entered) {
    self->m_drag.entered = true;
    self->emit(window_events::kDragEnter, {{"paths", std::move(paths)}, {"position", self->m_drag.position}});
  }
}

// The signal's detail is the channel name, so only posts on that channel reach
// on_script_message(). The content manager is kept so that disconnect_handlers() can find it.
void GtkWebviewWindow::listen_for_messages(GRefPtr<WebKitUserContentManager> content, const std::string& channel) {
  // A handler with a reply: each answer settles the page's post, with no script run per answer.
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(&GtkWebviewWindow::on_script_message), this);
  webkit().webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), channel.c_str(),
                                                                                  nullptr);
  m_content = std::move(content);
}

// Returns TRUE in every case, refused messages included, telling WebKit the message was handled
// here.
gboolean GtkWebviewWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkWebviewWindow*>(data);
  const WebKitApi& api = webkit();
  // Anything but a text is no call; the post settles with no value.
  if (!api.jsc_value_is_string(value) || !self->m_on_message) return TRUE;
  const GCharPtr text(api.jsc_value_to_string(value));
  // The caller is the document committed in the webview. WebKitGTK does not say which frame
  // sent a message, so the webview's own address is all there is; it is taken as of the last
  // commit, never the address of a load still pending.
  self->m_on_message(ScriptMessage{text.get(), self->m_committed_uri},
                     reply_to_message(reply, api.jsc_value_get_context(value)));
  return TRUE;
}

}  // namespace zephrune::platform::gtk
