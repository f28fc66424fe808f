// GIO hand-off of addresses and files; revealing files through org.freedesktop.FileManager1.
#include "platform/linux/desktop_shell.h"
#include "platform/linux/webkit_environment.h"
#include "util/text.h"

#include <gio/gio.h>

#include <string>

namespace zephrune::platform::gtk {

namespace {

Error from_gerror(GError* error) {
  Error out{util::with_os_error(error->message, error->code)};
  g_error_free(error);
  return out;
}

class DesktopShell final : public Shell {
 public:
  Status open(const std::string& target, const std::optional<std::string>& program) override {
    GError* error = nullptr;
    if (program) {
      // The program gets the target as exactly one argument: no shell reads either of them.
      const gchar* argv[] = {program->c_str(), target.c_str(), nullptr};
      gchar** environment = environment_for_others();
      const bool started = g_spawn_async(nullptr, const_cast<gchar**>(argv), environment, G_SPAWN_SEARCH_PATH, nullptr,
                                         nullptr, nullptr, &error) != FALSE;
      g_strfreev(environment);
      if (!started) return from_gerror(error);
      return ok_status();
    }
    std::string uri = target;
    if (!target.empty() && target.front() == '/') {
      gchar* file_uri = g_filename_to_uri(target.c_str(), nullptr, &error);
      if (file_uri == nullptr) return from_gerror(error);
      uri = file_uri;
      g_free(file_uri);
    }
    if (!g_app_info_launch_default_for_uri(uri.c_str(), launch_context_for_others().get(), &error)) {
      return from_gerror(error);
    }
    return ok_status();
  }

  Status reveal(const std::string& folder, const std::vector<std::string>& items) override {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const std::string& item : items) {
      GError* error = nullptr;
      gchar* uri = g_filename_to_uri(item.c_str(), nullptr, &error);
      if (uri == nullptr) {
        g_error_free(error);
        g_variant_builder_clear(&uris);
        return Error{"Failed to convert path '" + item + "' to ITEMIDLIST"};
      }
      g_variant_builder_add(&uris, "s", uri);
      g_free(uri);
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus != nullptr) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      g_object_unref(bus);
      if (reply != nullptr) {
        g_variant_unref(reply);
        return ok_status();
      }
      g_clear_error(&error);
    } else {
      g_variant_builder_clear(&uris);
    }
    // Without a file manager service, open the folder itself.
    return open(folder, std::nullopt);
  }
};

}  // namespace

std::shared_ptr<Shell> make_desktop_shell() { return std::make_shared<DesktopShell>(); }

}  // namespace zephrune::platform::gtk
