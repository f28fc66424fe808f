// Widgets of a window: the webview with its web context, scripts and settings, and the window
// around it with its size, decorations, icon and limits.
#include "platform/linux/window_widgets.h"

#include <cstddef>
#include <string>

#include "platform/linux/gdk_image.h"
#include "platform/linux/scheme_requests.h"
#include "platform/linux/webkit_loader.h"
#include "util/main_thread.h"

namespace zephrune::platform::gtk {

namespace {

// The window manager reads the icon from the window (on X11, its _NET_WM_ICON property).
void set_window_icon(GtkWindow* window, const IconPixels& icon) {
  const std::size_t row = std::size_t{4} * icon.width;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != row * icon.height) return;
  gtk_window_set_icon(window, pixbuf_from_rgba(icon.rgba, icon.width, icon.height).get());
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

}  // namespace

WebviewWidget build_webview(const WindowOptions& config, WebviewOptions& options) {
  util::assert_main_thread();
  const WebKitApi& api = webkit();

  // The profile (local storage among it) lives in the data folder; a missing folder means an
  // ephemeral profile, which the configuration never asks for.
  auto data_manager =
      adopt(options.data_directory
                ? api.webkit_website_data_manager_new("base-data-directory", options.data_directory->c_str(),
                                                      "base-cache-directory", options.data_directory->c_str(), nullptr)
                : api.webkit_website_data_manager_new("is-ephemeral", TRUE, nullptr));
  auto context = adopt(api.webkit_web_context_new_with_website_data_manager(data_manager.get()));
  for (auto& [scheme, handler] : options.schemes)
    register_scheme(context.get(), scheme, std::move(handler), options.label);

  auto content = adopt(api.webkit_user_content_manager_new());
  for (const std::string& source : options.init_scripts) {
    const auto script =
        adopt(api.webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    api.webkit_user_content_manager_add_script(content.get(), script.get());
  }

  auto settings = adopt(api.webkit_settings_new());
  api.webkit_settings_set_enable_developer_extras(settings.get(), config.devtools.value_or(false));
  api.webkit_settings_set_hardware_acceleration_policy(settings.get(), options.accelerated_compositing
                                                                           ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* webview =
      GTK_WIDGET(g_object_new(api.webkit_web_view_get_type(), "web-context", context.get(), "user-content-manager",
                              content.get(), "settings", settings.get(), nullptr));
  return {webview, std::move(content)};
}

GtkWidget* build_window(const WindowOptions& config, const std::optional<IconPixels>& icon, GtkWidget* webview) {
  util::assert_main_thread();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
  if (icon) set_window_icon(GTK_WINDOW(window), *icon);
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

  return window;
}

}  // namespace zephrune::platform::gtk
