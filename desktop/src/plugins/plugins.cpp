// Construction of the plug-in set.
#include "plugins/plugins.h"

#include <string>

#include "app/application.h"

namespace zephrune::plugins {

namespace {

constexpr char kInsecureEndpoint[] = "The configured updater endpoint must use a secure protocol like `https`.";

class UpdaterPlugin final : public app::Plugin {
 public:
  UpdaterPlugin() : Plugin("updater") {}

  Status setup(app::Application&, const nlohmann::ordered_json& section) override {
    if (section.is_null()) return ok_status();
    if (!section.is_object()) return Error{"invalid type: expected a map for the `updater` section"};
    if (const auto endpoints = section.find("endpoints"); endpoints != section.end()) {
      if (!endpoints->is_array()) return Error{"invalid type: expected a sequence for `endpoints`"};
      for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) return Error{"invalid type: expected a string in `endpoints`"};
        if (!endpoint.get<std::string>().starts_with("https://")) return Error{kInsecureEndpoint};
      }
    }
    return ok_status();
  }
};

}  // namespace

std::unique_ptr<app::Plugin> make_opener_plugin() { return std::make_unique<app::Plugin>("opener"); }

std::unique_ptr<app::Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

std::unique_ptr<app::Plugin> make_process_plugin() { return std::make_unique<app::Plugin>("process"); }

std::vector<std::unique_ptr<app::Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<app::Plugin>> out;
  for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
    out.push_back(std::make_unique<app::Plugin>(name));
  }
  return out;
}

std::unique_ptr<app::Plugin> make_channel_plugin() { return std::make_unique<app::Plugin>("channel"); }

}  // namespace zephrune::plugins
