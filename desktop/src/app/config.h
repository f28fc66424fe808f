// The application configuration and package information: every value compiled in.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "util/semver.h"

namespace zephrune::app {

/// The one window's settings; members left at their defaults keep the shell's defaults.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  std::optional<bool> devtools;  // unset: the developer tools stay off
  bool use_https_scheme = false;
  bool incognito = false;
  std::optional<std::string> data_directory;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
};

/// Security settings: no content security policy, no prototype freezing, direct page access.
struct SecurityConfig {
  std::optional<std::string> csp;
  bool freeze_prototype = false;
  bool asset_protocol = false;
  std::string pattern = "brownfield";
};

/// How the program was packaged.
struct PackagingConfig {
  bool fixed_webview_runtime = false;
  std::vector<std::string> icons;
};

/// The whole application configuration.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_api = false;
  std::string frontend_dist;
  PackagingConfig bundle;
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
