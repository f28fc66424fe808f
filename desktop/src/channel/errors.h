// The failure texts of the command channel's resource tables, as the page sees them.
#pragma once

#include <cstdint>
#include <string>

namespace zephrune::channel {

/// A call from a webview whose table is gone (the webview closed while the call ran).
inline constexpr char kWebviewGone[] = "failed to acquire webview reference";

/// A rid that no table holds.
inline std::string invalid_resource_id(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

}  // namespace zephrune::channel
