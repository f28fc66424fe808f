// The installer kind: a marker in the executable that the packager overwrites.
#pragma once

#include <optional>
#include <string_view>

namespace zephrune::app {

/// The markers share this prefix and end in a three-letter code; a build carries "UNK".
inline constexpr std::string_view kInstallerKindPrefix = "__ZEPHRUNE_INSTALLER_KIND_";

/// The kind's name for a stored marker text ("deb", "rpm", "appimage", "msi", "nsis"), or
/// nullopt when its length differs from the markers' or it matches none.
std::optional<std::string_view> installer_kind_of(std::string_view stored);

/// Reads this executable's marker afresh and answers its kind.
std::optional<std::string_view> read_installer_kind();

}  // namespace zephrune::app
