// GIO hand-off of addresses and files; revealing files through org.freedesktop.FileManager1.
#include "platform/linux/desktop_shell.h"

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/linux/glib_ptr.h"
#include "platform/linux/webkit_environment.h"
#include "util/text.h"

namespace zephrune::platform::gtk {

namespace {

// Only an error that GLib has set may be passed in, since its message is read without a null
// check; GLib's numeric code goes along with the text.
Error from_gerror(const GErrorPtr& error) { return Error{util::with_os_error(error->message, error->code)}; }

class DesktopShell final : public Shell {
 public:
  Status open(const std::string& target, const std::optional<std::string>& program) override {
    GErrorPtr error;
    if (program) {
      // The program gets the target as exactly one argument: no shell reads either of them.
      const gchar* argv[] = {program->c_str(), target.c_str(), nullptr};
      const GStrvPtr environment = environment_for_others();
      // G_SPAWN_SEARCH_PATH lets a bare program name be found through PATH. The call returns once
      // the child has started and does not wait for it to finish.
      const bool started = g_spawn_async(nullptr, const_cast<gchar**>(argv), environment.get(), G_SPAWN_SEARCH_PATH,
                                         nullptr, nullptr, nullptr, error.out()) != FALSE;
      if (!started) return from_gerror(error);
      return ok_status();
    }
    std::string uri = target;
    // Only a leading '/' marks a local path, so a relative path is handed over as it stands. An
    // empty target skips the check.
    if (!target.empty() && target.front() == '/') {
      const GCharPtr file_uri(g_filename_to_uri(target.c_str(), nullptr, error.out()));
      if (!file_uri) return from_gerror(error);
      uri = file_uri.get();
    }
    if (!g_app_info_launch_default_for_uri(uri.c_str(), launch_context_for_others().get(), error.out())) {
      return from_gerror(error);
    }
    return ok_status();
  }

  // Every item must convert to a file URI; one failure ends the call before any D-Bus traffic. If
  // there is no session bus, or the ShowItems call fails or times out after 5000 ms, the folder
  // itself is opened instead.
  Status reveal(const std::string& folder, const std::vector<std::string>& items) override {
    std::vector<std::string> uris;
    for (const std::string& item : items) {
      const GCharPtr uri(g_filename_to_uri(item.c_str(), nullptr, nullptr));
      if (!uri) return Error{"Failed to convert path '" + item + "' to ITEMIDLIST"};
      uris.emplace_back(uri.get());
    }
    // Errors from getting the bus are discarded: a null bus simply leads to the fallback below.
    if (const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))) {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const std::string& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
      // The "(ass)" argument is the list of item URIs followed by a startup-id string. The reply
      // is kept only to test for success.
      const auto reply = adopt(g_dbus_connection_call_sync(
          bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
      if (reply) return ok_status();
    }
    // Without a file manager service, open the folder itself.
    return open(folder, std::nullopt);
  }
};

}  // namespace

std::shared_ptr<Shell> make_desktop_shell() { return std::make_shared<DesktopShell>(); }

}  // namespace zephrune::platform::gtk
