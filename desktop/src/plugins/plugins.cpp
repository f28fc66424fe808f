// The updater's set-up, the process plug-in and the core plug-ins.
#include "plugins/plugins.h"

#include <string>

#include "app/application.h"
#include "app/installer_kind.h"
#include "build_values.h"
#include "channel/errors.h"
#include "plugins/event.h"
#include "plugins/image.h"
#include "plugins/menu.h"
#include "plugins/path.h"
#include "plugins/webview.h"
#include "plugins/window.h"

namespace zephrune::plugins {

namespace {

// Holds a non-owning pointer to the application that only setup sets, so restart and exit depend
// on setup having run before any command arrives.
class ProcessPlugin final : public app::Plugin {
 public:
  ProcessPlugin() : Plugin("process") {
    // The loop stops after the dispatch has answered: the answer goes out first, and the
    // process may end before the page reads it.
    add_command("restart", channel::CommandKind::sync, [this](const channel::Invoke&) -> Result<channel::Json> {
      m_app->request_restart();
      return nullptr;
    });
    add_command("exit", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      // A missing `code` gives 0; a `code` that is present but not a 32-bit integer fails with its
      // argument error, and nothing is requested.
      auto code = invoke.i32_arg_or("code", 0);
      if (!code) return code.error();
      m_app->request_exit(*code);
      return nullptr;
    });
  }

  // The configuration object is ignored; the only work is keeping the application for the
  // commands.
  Status setup(app::Application& app, const nlohmann::ordered_json&) override {
    m_app = &app;
    return ok_status();
  }

 private:
  app::Application* m_app = nullptr;
};

// Every answer comes from the host, the build values or the installer-kind record; none of these
// commands fails.
class AppPlugin final : public app::Plugin {
 public:
  AppPlugin() : Plugin("app") {
    add_command("version", channel::CommandKind::sync, [](const channel::Invoke& invoke) {
      return channel::Json(invoke.host->package_version().to_string());
    });
    add_command("name", channel::CommandKind::sync,
                [](const channel::Invoke& invoke) { return channel::Json(invoke.host->package_name()); });
    add_command("identifier", channel::CommandKind::sync,
                [](const channel::Invoke& invoke) { return channel::Json(invoke.host->identifier()); });
    add_command("host_version", channel::CommandKind::sync,
                [](const channel::Invoke&) { return channel::Json(build::kVersion); });
    add_command("bundle_type", channel::CommandKind::sync, [](const channel::Invoke&) {
      // With no installer kind recorded the answer is null, not an empty string.
      const auto kind = app::read_installer_kind();
      return kind ? channel::Json(std::string(*kind)) : channel::Json(nullptr);
    });
    add_command("supports_multiple_windows", channel::CommandKind::sync,
                [](const channel::Invoke&) { return channel::Json(true); });
  }
};

// Closes a resource by id wherever the caller can reach it, so the page needs no table name.
class ResourcesPlugin final : public app::Plugin {
 public:
  ResourcesPlugin() : Plugin("resources") {
    add_command("close", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto rid = invoke.u32_arg("rid");
      if (!rid) return rid.error();
      // The calling webview's table, then its window's, then the application's.
      for (channel::ResourceTable* table :
           {invoke.host->webview_resources(invoke.webview_label), invoke.host->window_resources(invoke.window_label),
            &invoke.host->resources()}) {
        // A webview or window table may be null, e.g. when the caller has no such label; that
        // table is then passed over.
        if (table == nullptr) continue;
        // take removes the entry, so the first table holding `rid` wins and a second close of the
        // same id fails. The resource is closed only after it has left the table.
        if (std::shared_ptr<channel::Resource> resource = table->take(*rid)) {
          resource->close();
          return nullptr;
        }
      }
      // Reached only when no table holds the id, including after an earlier close.
      return Error{channel::invalid_resource_id(*rid)};
    });
  }
};

}  // namespace

std::unique_ptr<app::Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

// The order of the pushes is the attach order that the header promises; `decode_image` is moved
// into the image plug-in and not kept here.
std::vector<std::unique_ptr<app::Plugin>> make_core_plugins(platform::ImageDecoder decode_image) {
  std::vector<std::unique_ptr<app::Plugin>> out;
  out.push_back(make_path_plugin());
  out.push_back(make_event_plugin());
  out.push_back(make_window_plugin());
  out.push_back(make_webview_plugin());
  out.push_back(std::make_unique<AppPlugin>());
  out.push_back(std::make_unique<ResourcesPlugin>());
  out.push_back(make_image_plugin(std::move(decode_image)));
  out.push_back(make_menu_plugin());
  return out;
}

}  // namespace zephrune::plugins
