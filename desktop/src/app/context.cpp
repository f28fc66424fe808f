// build_application_context: configuration, package information and the page, in field order.
#include "app/context.h"

#include "app/page_scripts.h"

namespace zephrune::app {

// The parts are built in this order and then moved into the context. api_scripts lists the core
// script first, then opener, process and updater, which is the order create_window appends them.
// Answers from the permission set point into it, so the context must stay alive while they are
// used.
ApplicationContext build_application_context(const assets::AssetTable& asset_table) {
  AppConfig config = make_app_config();
  std::optional<platform::IconPixels> default_window_icon = load_default_window_icon();
  PackageInfo package_info = make_package_info();
  acl::PermissionSet permissions = acl::build_permission_set();
  return ApplicationContext{std::move(config),
                            assets::EmbeddedAssets(asset_table),
                            std::move(default_window_icon),
                            std::move(package_info),
                            std::move(permissions),
                            {scripts::kApiCore, scripts::kApiOpener, scripts::kApiProcess, scripts::kApiUpdater}};
}

}  // namespace zephrune::app
