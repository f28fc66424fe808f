// Zephrune's compiled-in configuration and package information.
#include "app/config.h"

#include <cstdlib>

#include "build_values.h"

namespace zephrune::app {

// The {{target}} and {{arch}} placeholders are kept literally; this address is the only entry in
// the updater's endpoints list.
std::string update_feed_url() {
  return std::string(build::kMakerSite) + "/download/latest/update-{{target}}-{{arch}}.json";
}

std::string_view updater_public_key() { return build::kUpdaterPubkey; }

AppConfig make_app_config() {
  AppConfig config;
  config.product_name = "Zephrune";
  config.version = build::kVersion;
  config.identifier = build::kIdentifier;

  platform::WindowOptions window;
  window.label = "main";
  window.url = "index.html";
  window.title = "Zephrune";
  window.width = 1100.0;
  window.height = 760.0;
  window.min_width = 720.0;
  window.min_height = 520.0;
  config.windows.push_back(std::move(window));

  // With this on, create_window adds the API scripts to every webview.
  config.with_global_api = true;

  // This section is stored under "updater" in config.plugins, which build() passes to the plug-in
  // initialisation.
  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  updater["endpoints"] = nlohmann::ordered_json::array({update_feed_url()});
  updater["pubkey"] = std::string(updater_public_key());
  updater["requireSignedVersion"] = true;
  config.plugins["updater"] = std::move(updater);
  return config;
}

PackageInfo make_package_info() {
  auto version = util::parse_version(build::kVersion);
  // A version that fails to parse ends the process at once instead of producing package
  // information.
  if (!version) std::abort();  // the build checks that the version parses
  return PackageInfo{"Zephrune", std::move(*version), "", "Zephrune desktop client", "zephrune-desktop"};
}

}  // namespace zephrune::app
