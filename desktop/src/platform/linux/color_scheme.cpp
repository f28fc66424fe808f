// The settings portal's colour scheme, read once and followed, applied through GTK's settings.
#include "platform/linux/color_scheme.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace zephrune::platform::gtk {

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";

// Only an existing session bus is used: asking GLib for one where there is none would start a
// bus daemon of its own for this display.
bool session_bus_configured() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime != nullptr && *runtime == '/' && std::filesystem::exists(std::string(runtime) + "/bus", error);
}

// A GTK theme whose name marks it as the dark variant ("Adwaita-dark", "Theme:dark").
bool dark_theme_name(const char* name) {
  if (name == nullptr) return false;
  const std::size_t length = std::strlen(name);
  if (length < 5) return false;
  const char* tail = name + length - 5;
  return (tail[0] == '-' || tail[0] == ':') && g_ascii_strcasecmp(tail + 1, "dark") == 0;
}

}  // namespace

ColorScheme::ColorScheme(std::function<void()> on_change) : m_on_change(std::move(on_change)) {
  m_settings = gtk_settings_get_default();
  if (m_settings != nullptr) {
    g_object_get(m_settings, "gtk-application-prefer-dark-theme", &m_own_prefer_dark, nullptr);
    g_signal_connect(m_settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(&ColorScheme::on_gtk_setting),
                     this);
    g_signal_connect(m_settings, "notify::gtk-theme-name", G_CALLBACK(&ColorScheme::on_gtk_setting), this);
  }
  m_dark = dark();
  if (!session_bus_configured()) return;
  m_cancellable = adopt(g_cancellable_new());
  g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), &ColorScheme::on_bus, this);
}

ColorScheme::~ColorScheme() {
  if (m_cancellable) g_cancellable_cancel(m_cancellable.get());
  if (m_bus && m_subscription != 0) g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
  if (m_settings != nullptr) g_signal_handlers_disconnect_by_data(m_settings, this);
}

bool ColorScheme::dark() const {
  if (m_settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  GCharPtr theme;
  g_object_get(m_settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", theme.out(), nullptr);
  return prefer_dark || dark_theme_name(theme.get());
}

void ColorScheme::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto bus = adopt(g_bus_get_finish(result, nullptr));
  if (!bus) return;  // cancelled, or no bus after all: GTK's own settings decide
  auto* self = static_cast<ColorScheme*>(data);
  self->m_bus = bus;
  self->m_subscription = g_dbus_connection_signal_subscribe(
      bus.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
      &ColorScheme::on_setting_changed, self, nullptr);
  // Read is the form every portal version answers; its value comes wrapped in one more variant.
  g_dbus_connection_call(bus.get(), kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, /*timeout_msec=*/5000, self->m_cancellable.get(),
                         &ColorScheme::on_read, self);
}

void ColorScheme::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto reply = adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  // No portal, or one without the setting: GTK's own settings decide. A cancelled call must
  // not touch `data`, which may be gone.
  if (!reply) return;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  static_cast<ColorScheme*>(data)->apply_portal_value(adopt(value).get());
}

void ColorScheme::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  const auto owned = adopt(value);
  if (g_strcmp0(name_space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
    static_cast<ColorScheme*>(data)->apply_portal_value(owned.get());
  }
}

void ColorScheme::apply_portal_value(GVariant* value) {
  auto inner = retain(value);
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) inner = adopt(g_variant_get_variant(inner.get()));
  const guint32 scheme =
      g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(inner.get()) : 0;
  if (m_settings == nullptr) return;
  // 1 prefers dark, 2 prefers light; anything else leaves the choice to GTK's own settings.
  const gboolean prefer_dark = scheme == 1 ? TRUE : scheme == 2 ? FALSE : m_own_prefer_dark;
  // The notify handler below picks the change up and tells the windows.
  g_object_set(m_settings, "gtk-application-prefer-dark-theme", prefer_dark, nullptr);
}

void ColorScheme::on_gtk_setting(GObject*, GParamSpec*, gpointer data) { static_cast<ColorScheme*>(data)->recheck(); }

void ColorScheme::recheck() {
  const bool now = dark();
  if (now == m_dark) return;
  m_dark = now;
  if (m_on_change) m_on_change();
}

}  // namespace zephrune::platform::gtk
