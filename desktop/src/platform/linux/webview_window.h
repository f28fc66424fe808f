// One window with its webview on GTK: the platform's Window, the window's and the webview's
// signal handlers, and the state of a file drag over it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/color_scheme.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_menu.h"
#include "platform/platform.h"

namespace zephrune::platform::gtk {

/// The handlers it connects carry this object, and are disconnected when it goes; once the
/// window's widgets are destroyed, nothing of the page is called any more.
class GtkWebviewWindow final : public Window, public std::enable_shared_from_this<GtkWebviewWindow> {
 public:
  GtkWebviewWindow(std::string label, GtkWidget* window, GtkWidget* webview, const ColorScheme& color_scheme,
                   std::function<void(ScriptMessage, MessageReply)> on_message,
                   std::function<void(WindowEvent)> on_window_event);
  ~GtkWebviewWindow() override;
  GtkWebviewWindow(const GtkWebviewWindow&) = delete;
  GtkWebviewWindow& operator=(const GtkWebviewWindow&) = delete;

  const std::string& label() const override;
  void evaluate_script(std::string script) override;
  void hide() override;
  void set_menu_bar(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) override;
  void popup_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) override;
  WindowState state() const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::optional<Monitor> current_monitor() const override;
  Position cursor_position() const override;
  bool dark_theme() const override;
  void toggle_maximize() override;

  /// Tells the page about focus, size, place, scale and closing, follows the committed document,
  /// and (with `drops`) takes file drops in the webview's place and reports them.
  void connect_events(bool drops);

  /// Hands what the page posts on `channel` of `content` to the message receiver, each message
  /// with a reply that settles the page's post.
  void listen_for_messages(GRefPtr<WebKitUserContentManager> content, const std::string& channel);

  /// Tells the page about its window: `name` with `payload`; nothing once the window has gone.
  void emit(const char* name, nlohmann::ordered_json payload = nullptr);

  /// The window's top-level widget; nullptr once it is destroyed.
  GtkWidget* widget() const { return m_window; }

  /// The window is being destroyed, and its widgets with it: every handler is disconnected,
  /// and the page's receivers are let go.
  void forget_widgets();

 private:
  void disconnect_handlers();
  WindowMenus* window_menus();
  int scale() const;
  // A point in the window's widget coordinates as physical pixels in the content area.
  nlohmann::ordered_json content_point(int x, int y) const;

  static void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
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
  // The address of the document that the webview shows: recorded when a load commits, so a
  // load that has only started leaves it on the document still shown.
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
  GRefPtr<WebKitUserContentManager> m_content;
};

}  // namespace zephrune::platform::gtk
