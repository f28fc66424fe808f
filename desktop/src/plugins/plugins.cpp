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

class ProcessPlugin final : public app::Plugin {
 public:
  ProcessPlugin() : Plugin("process") {
    add_command("restart", channel::CommandKind::sync, [this](channel::Invoke& invoke) {
      // The answer goes out before the loop stops; the process may end before the page reads it.
      invoke.responder->resolve(nullptr);
      m_app->request_restart();
    });
    add_command("exit", channel::CommandKind::sync, [this](channel::Invoke& invoke) {
      auto code = invoke.i32_arg_or("code", 0);
      if (!code) return invoke.responder->reject(code.message());
      invoke.responder->resolve(nullptr);
      m_app->request_exit(*code);
    });
  }

  Status setup(app::Application& app, const nlohmann::ordered_json&) override {
    m_app = &app;
    return ok_status();
  }

 private:
  app::Application* m_app = nullptr;
};

class AppPlugin final : public app::Plugin {
 public:
  AppPlugin() : Plugin("app") {
    add_command("version", channel::CommandKind::sync,
                [](channel::Invoke& invoke) { invoke.responder->resolve(invoke.host->package_version().to_string()); });
    add_command("name", channel::CommandKind::sync,
                [](channel::Invoke& invoke) { invoke.responder->resolve(invoke.host->package_name()); });
    add_command("identifier", channel::CommandKind::sync,
                [](channel::Invoke& invoke) { invoke.responder->resolve(invoke.host->identifier()); });
    add_command("host_version", channel::CommandKind::sync,
                [](channel::Invoke& invoke) { invoke.responder->resolve(std::string(build::kVersion)); });
    add_command("bundle_type", channel::CommandKind::sync, [](channel::Invoke& invoke) {
      const auto kind = app::read_installer_kind();
      invoke.responder->resolve(kind ? channel::Json(std::string(*kind)) : channel::Json(nullptr));
    });
    add_command("supports_multiple_windows", channel::CommandKind::sync,
                [](channel::Invoke& invoke) { invoke.responder->resolve(true); });
  }
};

class ResourcesPlugin final : public app::Plugin {
 public:
  ResourcesPlugin() : Plugin("resources") {
    add_command("close", channel::CommandKind::sync, [](channel::Invoke& invoke) {
      auto rid = invoke.u32_arg("rid");
      if (!rid) return invoke.responder->reject(rid.message());
      // The calling webview's table, then its window's, then the application's.
      for (channel::ResourceTable* table :
           {invoke.host->webview_resources(invoke.webview_label), invoke.host->window_resources(invoke.window_label),
            &invoke.host->resources()}) {
        if (table == nullptr) continue;
        if (std::shared_ptr<channel::Resource> resource = table->take(*rid)) {
          resource->close();
          return invoke.responder->resolve(nullptr);
        }
      }
      invoke.responder->reject(channel::invalid_resource_id(*rid));
    });
  }
};

}  // namespace

std::unique_ptr<app::Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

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
