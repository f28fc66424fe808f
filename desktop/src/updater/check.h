// The update check: fill the feed addresses, ask them in turn, read the release, compare.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel/resource_table.h"
#include "updater/http_client.h"
#include "updater/release.h"
#include "updater/settings.h"

namespace zephrune::updater {

/// What the updater knows of this program, fixed when it is set up.
struct UpdaterState {
  UpdaterSettings settings;
  util::Version running_version;
  std::string product_name;
  std::vector<std::string> arguments;
  std::string os = "linux";
  std::string arch = "x86_64";
  std::optional<std::string> installer_kind;
  /// The folder of the starting executable, or the failure met resolving it.
  Result<std::string> executable_path = Error{"not resolved"};
  NetworkLimits limits;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

/// The check's options as the page may pass them.
struct CheckOptions {
  Headers headers;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> proxy;
  std::optional<std::string> target;
};

/// The native side of an update handle, kept in the calling webview's resource table.
struct UpdateRecord : channel::Resource {
  std::string current_version;
  std::string offered_version;
  /// The publication date written as RFC 3339, when the release gave one.
  std::optional<std::string> date;
  std::optional<std::string> notes;
  nlohmann::json raw;
  util::Url package_url;
  std::string signature;
  Headers headers;
  std::optional<std::string> proxy;
  std::optional<std::uint64_t> timeout_ms;
  NetworkLimits limits;
  UpdaterSettings settings;
  std::string product_name;
  std::vector<std::string> arguments;
  bool restart_after_install = true;
  std::function<void()> before_exit;
};

/// Converts [name, value] pairs into headers ("invalid HTTP header name", "failed to parse
/// header value"); names compare without case, and a later pair replaces an earlier one.
Result<Headers> convert_headers(const std::vector<std::pair<std::string, std::string>>& pairs);

/// The feed address with its placeholders filled.
std::string fill_placeholders(const std::string& address, const UpdaterState& state,
                              const std::optional<std::string>& target);

/// Runs the check; nullopt when no newer release is offered.
Result<std::optional<UpdateRecord>> check_for_update(const UpdaterState& state, const CheckOptions& options);

/// The update handle for the page: rid, currentVersion, version, date, body, rawJson.
nlohmann::ordered_json update_handle(std::uint32_t rid, const UpdateRecord& record);

}  // namespace zephrune::updater
