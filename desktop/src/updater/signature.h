// Verification of update packages against minisign signatures and the configured public key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zephrune::updater {

/// Verifies `package` against `signature` (base64 of a minisign signature file) with `pubkey`
/// (base64 of a minisign public key file), then checks the version the signature names
/// against `offered_version`. Failures carry their exact texts.
Status verify_update_signature(std::string_view pubkey, std::string_view signature, std::string_view offered_version,
                               bool require_signed_version, std::span<const std::uint8_t> package);

/// The signed-version rule on its own: the first tab-separated field of `trusted_comment` that
/// begins with "version:" must name `offered_version`.
Status check_signed_version(std::string_view trusted_comment, std::string_view offered_version,
                            bool require_signed_version);

}  // namespace zephrune::updater
