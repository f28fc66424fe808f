// The asset key of a request path, read with Windows path rules.
#pragma once

#include <string>
#include <string_view>

namespace zephrune::assets {

/// "/" + the path's normal segments joined by "/"; "/" and "\" both separate, empty and "."
/// segments vanish, ".." is kept as it is (never resolved), a drive ("C:") or share prefix
/// ("//server/share") is kept unchanged; the trailing "/" is dropped unless the key is "/".
std::string asset_key_from_path(std::string_view path);

}  // namespace zephrune::assets
