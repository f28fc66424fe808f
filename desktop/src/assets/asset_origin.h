// The page's fixed origin on the asset scheme.
#pragma once

#include <string>
#include <string_view>

namespace zephrune::assets {

/// The origin under which a scheme that the host serves is reached. The system webview serves a
/// custom scheme as "<scheme>://localhost", so this is the form on this platform. It depends on
/// nothing on the machine and nothing that changes between releases, because the page's local
/// storage is keyed by it.
std::string local_origin_of_scheme(std::string_view scheme);

/// The asset origin: local_origin_of_scheme of the asset scheme, without a trailing "/".
std::string app_origin_url();

/// The window's start URL: the asset origin's root.
std::string start_url();

}  // namespace zephrune::assets
