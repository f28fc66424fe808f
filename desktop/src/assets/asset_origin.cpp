// The asset origin, kept in one place for the scheme handler and the command channel.
#include "assets/asset_origin.h"

#include "build_values.h"

namespace zephrune::assets {

std::string local_origin_of_scheme(std::string_view scheme) { return std::string(scheme) + "://localhost"; }

std::string app_origin_url() { return local_origin_of_scheme(build::kAssetScheme); }

std::string start_url() { return app_origin_url() + "/"; }

}  // namespace zephrune::assets
