// The release document of the update feed, and the choice of the package for this system.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"
#include "util/rfc3339.h"
#include "util/semver.h"
#include "util/url.h"

namespace zephrune::updater {

/// One package entry of a release document.
struct PlatformEntry {
  util::Url url;
  std::string signature;
};

/// The feed's answer, read.
struct ReleaseDocument {
  util::Version version;
  std::optional<std::string> notes;
  std::optional<util::DateTime> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<util::Url> url;
  std::optional<std::string> signature;
};

/// Reads a release document from a JSON value (an object, or an array read by position).
Result<ReleaseDocument> read_release_document(const nlohmann::json& value);

/// The entry's package address and signature under `key`; the flat form answers the top-level
/// ones whatever the key.
std::optional<util::Url> find_platform_url(const ReleaseDocument& release, const std::string& key);
std::optional<std::string> find_platform_signature(const ReleaseDocument& release, const std::string& key);

/// The package of an offered release.
struct SelectedPackage {
  util::Url url;
  std::string signature;
};

/// The platform keys to look up: with a target only the target; otherwise
/// "<os>-<arch>-<kind>" (when a kind is recorded), then "<os>-<arch>".
std::vector<std::string> platform_keys(const std::optional<std::string>& target, const std::string& os,
                                       const std::string& arch, const std::optional<std::string>& installer_kind);

/// The package under the first key that has both an address and a signature, or the failure
/// that names the keys tried.
Result<SelectedPackage> select_package(const ReleaseDocument& release, const std::optional<std::string>& target,
                                       const std::vector<std::string>& keys);

/// Whether the release is offered to the running version.
bool is_offered(const util::Version& release, const util::Version& running, bool allow_downgrades);

}  // namespace zephrune::updater
