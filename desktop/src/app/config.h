// The application configuration and package information: every value compiled in.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/semver.h"

namespace zephrune::app {

/// The whole application configuration.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<platform::WindowOptions> windows;
  bool with_global_api = false;
  /// Plug-in name -> its settings section, in insertion order.
  nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
};

/// What the package says about itself.
struct PackageInfo {
  std::string name;
  util::Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

/// Zephrune's configuration.
AppConfig make_app_config();

/// Zephrune's package information.
PackageInfo make_package_info();

/// The update feed address: the maker's site and the templated feed path.
std::string update_feed_url();

/// The base64 minisign public key against which update packages are verified.
std::string_view updater_public_key();

}  // namespace zephrune::app
