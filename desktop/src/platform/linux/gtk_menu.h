// A window's menu bar and pop-up menus on GTK, drawn from menu trees.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/linux/glib_ptr.h"
#include "platform/menu.h"

namespace zephrune::platform::gtk {

/// The menus of one window. Main thread only.
class WindowMenus {
 public:
  /// The menu bar goes above the webview, as the first child of `box`.
  WindowMenus(GtkWindow* window, GtkBox* box, GtkWidget* webview);
  ~WindowMenus();
  WindowMenus(const WindowMenus&) = delete;
  WindowMenus& operator=(const WindowMenus&) = delete;

  /// Replaces the menu bar with one drawn from `menu`, with its accelerators; nullptr removes it.
  void set_menu_bar(const std::shared_ptr<MenuNode>& menu, MenuActivation on_activate);

  /// Pops `menu` up at the pointer over the webview; nothing while the window is not shown.
  void popup(const std::shared_ptr<MenuNode>& menu, MenuActivation on_activate);

  /// The window is being destroyed, and its widgets with it.
  void forget_widgets();

 private:
  void clear_menu_bar();

  GtkWindow* m_window;
  GtkBox* m_box;
  GtkWidget* m_webview;
  GtkWidget* m_menu_bar = nullptr;
  GRefPtr<GtkAccelGroup> m_accel_group;
  GtkWidget* m_popup = nullptr;
};

}  // namespace zephrune::platform::gtk
