// Menu trees drawn as GTK menus; activations go back to the tree's owner, and predefined items
// act on the window and its webview.
#include "platform/linux/gtk_menu.h"

#include <algorithm>

#include "platform/linux/gdk_image.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/webkit_loader.h"

namespace zephrune::platform::gtk {

namespace {

// What an item's activation needs; owned by the item's signal handler.
struct ItemContext {
  // A weak reference, so an activation that arrives after its node is gone does nothing.
  std::weak_ptr<MenuNode> node;
  // Shared by every item built in one pass.
  std::shared_ptr<MenuActivation> on_activate;
  GtkWindow* window;
  GtkWidget* webview;
};

struct Builder {
  std::shared_ptr<MenuActivation> on_activate;
  GtkWindow* window;
  GtkWidget* webview;
  GtkAccelGroup* accel_group;  // null for a pop-up menu: accelerators are only shown
};

// Each host modifier flag maps to one GDK mask, with Alt mapped to MOD1. Unknown bits are dropped.
GdkModifierType modifier_mask(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & kShift) mask |= GDK_SHIFT_MASK;
  if (modifiers & kControl) mask |= GDK_CONTROL_MASK;
  if (modifiers & kAlt) mask |= GDK_MOD1_MASK;
  if (modifiers & kSuper) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// The webview's editing command that an editing item runs, or nullptr for any other item.
const char* editing_command(const MenuNode& node) {
  // Only predefined items can carry an editing command.
  if (node.kind != MenuKind::predefined) return nullptr;
  switch (node.predefined) {
    case PredefinedItem::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case PredefinedItem::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case PredefinedItem::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case PredefinedItem::select_all:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    case PredefinedItem::undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case PredefinedItem::redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    default:
      return nullptr;
  }
}

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

// A window not yet realized has no surface and counts as not fullscreen, so it is made fullscreen.
void toggle_fullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const bool fullscreen = surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (fullscreen)
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

// Editing commands go to the webview and return early; window actions are handled by the switch
// below.
void run_predefined(const MenuNode& node, GtkWindow* window, GtkWidget* webview) {
  if (const char* command = editing_command(node)) {
    webkit().webkit_web_view_execute_editing_command(reinterpret_cast<WebKitWebView*>(webview), command);
    return;
  }
  switch (node.predefined) {
    case PredefinedItem::minimize:
      gtk_window_iconify(window);
      break;
    case PredefinedItem::maximize:
      toggle_maximized(window);
      break;
    case PredefinedItem::fullscreen:
      toggle_fullscreen(window);
      break;
    case PredefinedItem::close_window:
      gtk_window_close(window);
      break;
    case PredefinedItem::about:
      gtk_show_about_dialog(window, "program-name", node.about_name.c_str(), "version", node.about_version.c_str(),
                            nullptr);
      break;
    default:
      break;  // quitting is the application's, through on_activate
  }
}

// The check state is copied into the node before anything else runs, so both the predefined action
// and on_activate see the new state. A predefined item's own action runs before the owner's
// callback.
void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* context = static_cast<ItemContext*>(data);
  std::shared_ptr<MenuNode> node = context->node.lock();
  if (!node) return;
  // GTK has already turned a check item over.
  if (node->kind == MenuKind::check) node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
  if (node->kind == MenuKind::predefined) run_predefined(*node, context->window, context->webview);
  (*context->on_activate)(*node);
}

// The longer side is scaled to 16 pixels. For example, 64×32 gives a scale of 0.25 and a 16×8
// icon, while 100×1 gives 16×0.16, which is clamped to 16×1.
GRefPtr<GdkPixbuf> icon_pixbuf(const Image& image) {
  constexpr int kSide = 16;
  const auto full = pixbuf_from_rgba(image.rgba, image.width, image.height);
  const double scale = static_cast<double>(kSide) / std::max(image.width, image.height);
  const int width = std::max(1, static_cast<int>(image.width * scale));
  const int height = std::max(1, static_cast<int>(image.height * scale));
  return adopt(gdk_pixbuf_scale_simple(full.get(), width, height, GDK_INTERP_BILINEAR));
}

// The item's label, where its accelerator is shown.
GtkWidget* labelled_item(const MenuNode& node, GtkAccelLabel** label) {
  // Check items and plain items use the accel label that GTK builds for them. An icon item needs
  // its own box, with the accel label tied to the item through set_accel_widget so it shows the
  // item's accelerator.
  if (node.kind == MenuKind::check) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(node.text.c_str());
    *label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item)));
    return item;
  }
  if (!node.icon) {
    GtkWidget* item = gtk_menu_item_new_with_label(node.text.c_str());
    *label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item)));
    return item;
  }
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  auto pixbuf = icon_pixbuf(*node.icon);
  gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf.get()), FALSE, FALSE, 0);
  GtkWidget* text = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(text), 0.0F);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(text), item);
  gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  *label = GTK_ACCEL_LABEL(text);
  return item;
}

void fill(GtkMenuShell* shell, const MenuNode& menu, const Builder& builder);

// A separator gets no label, state or handler. A submenu item gets no activate handler; its
// children are built with the same builder.
GtkWidget* make_item(const std::shared_ptr<MenuNode>& node, const Builder& builder) {
  if (node->kind == MenuKind::predefined && node->predefined == PredefinedItem::separator) {
    return gtk_separator_menu_item_new();
  }
  GtkAccelLabel* label = nullptr;
  GtkWidget* item = labelled_item(*node, &label);
  // Set before the handler is connected: setting the state activates a check item.
  if (node->kind == MenuKind::check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  gtk_widget_set_sensitive(item, node->enabled);

  if (node->kind == MenuKind::submenu) {
    GtkWidget* submenu = gtk_menu_new();
    // Submenus share the menu bar's accel group, so shortcuts deep in the tree still fire from the
    // window.
    if (builder.accel_group != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), builder.accel_group);
    fill(GTK_MENU_SHELL(submenu), *node, builder);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }

  // The context is freed through delete_closure_data when the handler goes, which happens with the
  // item itself.
  g_signal_connect_data(item, "activate", G_CALLBACK(&on_item_activate),
                        new_data(ItemContext{node, builder.on_activate, builder.window, builder.webview}),
                        &delete_closure_data<ItemContext>, static_cast<GConnectFlags>(0));
  if (node->accelerator) {
    const guint key = gdk_keyval_from_name(node->accelerator->key.c_str());
    const GdkModifierType mods = modifier_mask(node->accelerator->modifiers);
    // An unknown key name gives VoidSymbol or 0, so the accelerator is skipped.
    if (key != GDK_KEY_VoidSymbol && key != 0) {
      // The editing items' keys are the webview's own: bound to the menu bar, they would never
      // reach the page's key handlers, so they are only shown.
      if (builder.accel_group != nullptr && editing_command(*node) == nullptr) {
        gtk_widget_add_accelerator(item, "activate", builder.accel_group, key, mods, GTK_ACCEL_VISIBLE);
      } else {
        gtk_accel_label_set_accel(label, key, mods);
      }
    }
  }
  return item;
}

void fill(GtkMenuShell* shell, const MenuNode& menu, const Builder& builder) {
  for (const auto& item : menu.items) gtk_menu_shell_append(shell, make_item(item, builder));
}

}  // namespace

// The widgets are borrowed, not referenced; forget_widgets clears them once the window is
// destroyed.
WindowMenus::WindowMenus(GtkWindow* window, GtkBox* box, GtkWidget* webview)
    : m_window(window), m_box(box), m_webview(webview) {}

WindowMenus::~WindowMenus() {
  clear_menu_bar();
  if (m_popup != nullptr) gtk_widget_destroy(m_popup);
}

// The accel group is removed from the window, so the old shortcuts stop firing when a new bar
// replaces this one.
void WindowMenus::clear_menu_bar() {
  if (m_menu_bar != nullptr) gtk_widget_destroy(m_menu_bar);
  m_menu_bar = nullptr;
  if (m_accel_group && m_window != nullptr) gtk_window_remove_accel_group(m_window, m_accel_group.get());
  m_accel_group.reset();
}

// A null menu leaves the window with no menu bar.
void WindowMenus::set_menu_bar(const std::shared_ptr<MenuNode>& menu, MenuActivation on_activate) {
  if (m_window == nullptr) return;
  clear_menu_bar();
  if (!menu) return;
  m_accel_group = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(m_window, m_accel_group.get());
  const Builder builder{std::make_shared<MenuActivation>(std::move(on_activate)), m_window, m_webview,
                        m_accel_group.get()};
  m_menu_bar = gtk_menu_bar_new();
  fill(GTK_MENU_SHELL(m_menu_bar), *menu, builder);
  gtk_box_pack_start(m_box, m_menu_bar, FALSE, FALSE, 0);
  // Moved to position 0 so the bar sits above the webview in the box.
  gtk_box_reorder_child(m_box, m_menu_bar, 0);
  gtk_widget_show_all(m_menu_bar);
}

// Nothing is shown unless the webview is realized and the window is visible. Each popup replaces
// the previous one.
void WindowMenus::popup(const std::shared_ptr<MenuNode>& menu, MenuActivation on_activate) {
  if (m_window == nullptr || !menu) return;
  GdkWindow* surface = gtk_widget_get_window(m_webview);
  if (surface == nullptr || !gtk_widget_get_visible(GTK_WIDGET(m_window))) return;
  if (m_popup != nullptr) gtk_widget_destroy(m_popup);
  m_popup = gtk_menu_new();
  const Builder builder{std::make_shared<MenuActivation>(std::move(on_activate)), m_window, m_webview, nullptr};
  fill(GTK_MENU_SHELL(m_popup), *menu, builder);
  gtk_widget_show_all(m_popup);
  // Attaching ties the menu to the webview, which lets GTK place it relative to that widget's
  // window.
  gtk_menu_attach_to_widget(GTK_MENU(m_popup), m_webview, nullptr);

  // The call comes from the page, not from an input event, so the place is asked of the pointer.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(m_webview)));
  int x = 0;
  int y = 0;
  // With no pointer device the menu opens at 0,0, the corner of the webview's surface.
  if (pointer != nullptr) gdk_window_get_device_position(surface, pointer, &x, &y, nullptr);
  const GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(m_popup), surface, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

// Runs once GTK has destroyed the widgets: the pointers are dropped without destroying anything,
// and the accel group reference is released without removing it from the window.
void WindowMenus::forget_widgets() {
  m_window = nullptr;
  m_box = nullptr;
  m_webview = nullptr;
  m_menu_bar = nullptr;
  m_popup = nullptr;
  m_accel_group.reset();
}

}  // namespace zephrune::platform::gtk
