// The updater's settings, read once from its section of the configuration.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "updater/install_mode.h"
#include "util/result.h"
#include "util/url.h"

namespace zephrune::updater {

struct WindowsSettings {
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;
};

struct UpdaterSettings {
  std::vector<util::Url> endpoints;
  std::string pubkey;
  std::optional<WindowsSettings> windows;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
};

inline constexpr char kInsecureEndpoint[] = "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr char kInsecurePackage[] = "The update package address must use a secure protocol like `https`.";

/// Whether the updater may fetch from `url`: an "https" address, or any with insecure transport
/// allowed. Feed addresses are held to it when the settings are read, package addresses when a
/// check offers them.
bool is_secure_enough(const UpdaterSettings& settings, const util::Url& url);

/// Reads the section: keys by their table (dashed aliases accepted, a key given in both forms
/// is a duplicate), endpoints parsed as URLs and required to be "https" unless the insecure
/// transport is allowed.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json& section);

}  // namespace zephrune::updater
