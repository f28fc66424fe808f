// build_application_context: configuration, package information and the page, in field order.
#include "app/context.h"

namespace zephrune::app {

ApplicationContext build_application_context(const assets::AssetTable& asset_table) {
  AppConfig config = make_app_config();
  PackageInfo package_info = make_package_info();
  return ApplicationContext{std::move(config), assets::EmbeddedAssets(asset_table), std::nullopt, std::nullopt,
                            std::move(package_info)};
}

}  // namespace zephrune::app
