// The application context: everything compiled in, built once on the context creation thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "acl/permission_set.h"
#include "app/config.h"
#include "app/icon.h"
#include "assets/asset_table.h"
#include "assets/embedded_assets.h"

namespace zephrune::app {

/// Read-only after it is built.
struct ApplicationContext {
  AppConfig config;
  assets::EmbeddedAssets assets;
  std::optional<platform::IconPixels> default_window_icon;
  PackageInfo package_info;
  acl::PermissionSet permissions;
  /// The global API object's core script, then the opener, process and updater namespaces.
  std::vector<std::string_view> api_scripts;
};

/// Builds the context around the asset table that the main routine hands in.
ApplicationContext build_application_context(const assets::AssetTable& asset_table);

}  // namespace zephrune::app
