// The desktop's light or dark preference, as the settings portal states it, applied to GTK so
// that every webview's prefers-color-scheme follows it.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>

#include "platform/linux/glib_ptr.h"

namespace zephrune::platform::gtk {

/// Reads the portal's "color-scheme" at start-up and follows its changes: 1 (prefer dark) and 2
/// (prefer light) set GTK's dark-theme preference, which the webviews follow; 0, or no portal,
/// leaves GTK's own settings to decide. Main thread only.
class ColorScheme {
 public:
  /// `on_change` runs whenever the effective preference flips.
  explicit ColorScheme(std::function<void()> on_change);
  ~ColorScheme();
  ColorScheme(const ColorScheme&) = delete;
  ColorScheme& operator=(const ColorScheme&) = delete;

  /// Whether the webviews show the dark palette: GTK prefers a dark theme, or its theme is a
  /// dark variant.
  bool dark() const;

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self);
  static void on_gtk_setting(GObject*, GParamSpec*, gpointer self);
  void apply_portal_value(GVariant* value);
  void recheck();

  std::function<void()> m_on_change;
  GtkSettings* m_settings = nullptr;
  // GTK's own dark-theme preference, from before the portal's took its place.
  gboolean m_own_prefer_dark = FALSE;
  bool m_dark = false;
  GRefPtr<GCancellable> m_cancellable;
  GRefPtr<GDBusConnection> m_bus;
  guint m_subscription = 0;
};

}  // namespace zephrune::platform::gtk
