// Reading release documents member by member, and choosing the package.
#include "updater/release.h"

#include "channel/command.h"

namespace zephrune::updater {

namespace {

// Both failure texts name the field in backticks, for example "missing field `url`".
Error missing(std::string_view field) { return Error{"missing field `" + std::string(field) + "`"}; }
Error duplicate(std::string_view field) { return Error{"duplicate field `" + std::string(field) + "`"}; }

// Only a JSON string is read; any other kind fails with the channel's unexpected-type text, which
// names "a string" as the kind expected.
Result<std::string> read_text(const nlohmann::json& value) {
  if (!value.is_string()) return Error{channel::unexpected_type(value, "a string")};
  return value.get<std::string>();
}

// JSON null reads as an empty optional, not a failure; any other non-string value fails as
// read_text does.
Result<std::optional<std::string>> read_optional_text(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_text(value);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

// The value must first be a string; a text that util::parse_url refuses passes its failure through
// unchanged.
Result<util::Url> read_url(const nlohmann::json& value) {
  auto text = read_text(value);
  if (!text) return text.error();
  return util::parse_url(*text);
}

// Members other than url and signature are ignored, and either one missing fails the entry, so a
// package address is never kept without its signature.
Result<PlatformEntry> read_entry(const nlohmann::json& value) {
  if (!value.is_object()) return Error{channel::unexpected_type(value, "a platform entry")};
  const auto url = value.find("url");
  const auto signature = value.find("signature");
  // Members are met in name order: signature before url.
  std::optional<std::string> sig;
  // A signature that is present but not a string fails at once, before url is looked at, even when
  // url is absent.
  if (signature != value.end()) {
    auto text = read_text(*signature);
    if (!text) return text.error();
    sig = std::move(*text);
  }
  std::optional<util::Url> address;
  if (url != value.end()) {
    auto parsed = read_url(*url);
    if (!parsed) return parsed.error();
    address = std::move(*parsed);
  }
  // url is checked before signature, so an empty entry {} fails with "missing field `url`".
  if (!address) return missing("url");
  if (!sig) return missing("signature");
  return PlatformEntry{std::move(*address), std::move(*sig)};
}

// The version and the pub_date text wait here rather than in the document: version is required and
// the date is parsed only once every member has been read.
struct Reading {
  std::optional<util::Version> version;
  std::optional<std::string> pub_date_text;
  ReleaseDocument document;
};

// Names not listed here fall through to success and are ignored; a later value for the same name
// replaces an earlier one, except for the version.
Status read_member(Reading& r, std::string_view name, const nlohmann::json& value) {
  if (name == "version" || name == "name") {
    // "name" and "version" fill the same slot, so an object carrying both fails; "name" sorts
    // first, so the version member is the one refused.
    if (r.version) return duplicate("version");
    auto text = read_text(value);
    if (!text) return text.error();
    auto version = util::parse_release_version(*text);
    if (!version) return version.error();
    r.version = std::move(*version);
  } else if (name == "notes") {
    auto notes = read_optional_text(value);
    if (!notes) return notes.error();
    r.document.notes = std::move(*notes);
  } else if (name == "pub_date") {
    auto date = read_optional_text(value);
    if (!date) return date.error();
    r.pub_date_text = std::move(*date);
  } else if (name == "platforms") {
    // A null map leaves platforms unset, so the document later needs the top-level url and
    // signature instead.
    if (value.is_null()) return ok_status();
    if (!value.is_object()) return Error{channel::unexpected_type(value, "a map")};
    std::map<std::string, PlatformEntry> platforms;
    // The first entry that fails ends the reading with its failure; an object's keys are unique,
    // so emplace never drops an entry.
    for (const auto& [key, entry] : value.items()) {
      auto read = read_entry(entry);
      if (!read) return read.error();
      platforms.emplace(key, std::move(*read));
    }
    r.document.platforms = std::move(platforms);
  } else if (name == "url") {
    auto url = read_url(value);
    if (!url) return url.error();
    r.document.url = std::move(*url);
  } else if (name == "signature") {
    auto signature = read_text(value);
    if (!signature) return signature.error();
    r.document.signature = std::move(*signature);
  }
  return ok_status();
}

}  // namespace

Result<ReleaseDocument> read_release_document(const nlohmann::json& value) {
  Reading r;
  // An object is read by member name; an array by position; anything else fails.
  if (value.is_object()) {
    // A generic JSON object lists its members in ascending byte order of their names.
    for (const auto& [name, member] : value.items()) {
      if (Status read = read_member(r, name, member); !read) return read.error();
    }
  } else if (value.is_array()) {
    static constexpr std::string_view kPositions[] = {"version", "notes", "pub_date", "platforms", "url", "signature"};
    // More than six elements fail; fewer just leave the later fields absent, so ["1.2.0"] reads a
    // version but then fails for the missing `url`.
    if (value.size() > std::size(kPositions))
      return Error{"invalid length " + std::to_string(value.size()) +
                   ", expected struct RemoteRelease with 6 elements"};
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (Status read = read_member(r, kPositions[i], value[i]); !read) return read.error();
    }
  } else {
    return Error{channel::unexpected_type(value, "struct RemoteRelease")};
  }

  // The version is required in both forms.
  if (!r.version) return missing("version");
  r.document.version = std::move(*r.version);
  // An unset or null pub_date leaves the date empty; a text that is not valid RFC 3339 fails the
  // whole document.
  if (r.pub_date_text) {
    auto date = util::parse_rfc3339(*r.pub_date_text);
    if (!date) return Error{"invalid value for `pub_date`: " + date.message()};
    r.document.pub_date = *date;
  }
  // Once a platforms map is present, even an empty one, the top-level url and signature are not
  // required; an empty map then fails later in select_package.
  if (!r.document.platforms) {
    if (!r.document.url) return Error{"the `url` field was not set on the updater response"};
    if (!r.document.signature) return Error{"the `signature` field was not set on the updater response"};
  }
  return std::move(r.document);
}

std::optional<util::Url> find_platform_url(const ReleaseDocument& release, const std::string& key) {
  if (!release.platforms) return release.url;
  const auto it = release.platforms->find(key);
  if (it == release.platforms->end()) return std::nullopt;
  return it->second.url;
}

std::optional<std::string> find_platform_signature(const ReleaseDocument& release, const std::string& key) {
  if (!release.platforms) return release.signature;
  const auto it = release.platforms->find(key);
  if (it == release.platforms->end()) return std::nullopt;
  return it->second.signature;
}

// With os "linux", arch "x86_64" and kind "appimage" the keys are ["linux-x86_64-appimage",
// "linux-x86_64"]; a target replaces both and the kind is not used.
std::vector<std::string> platform_keys(const std::optional<std::string>& target, const std::string& os,
                                       const std::string& arch, const std::optional<std::string>& installer_kind) {
  if (target) return {*target};
  std::vector<std::string> keys;
  if (installer_kind) keys.push_back(os + "-" + arch + "-" + *installer_kind);
  keys.push_back(os + "-" + arch);
  return keys;
}

Result<SelectedPackage> select_package(const ReleaseDocument& release, const std::optional<std::string>& target,
                                       const std::vector<std::string>& keys) {
  // A key whose entry is missing is skipped; in the flat form the first key always answers,
  // because reading required both top-level members.
  for (const std::string& key : keys) {
    auto url = find_platform_url(release, key);
    auto signature = find_platform_signature(release, key);
    if (url && signature) return SelectedPackage{std::move(*url), std::move(*signature)};
  }
  if (target) {
    return Error{"the platform `" + *target + "` was not found in the response `platforms` object"};
  }
  // Keys "a" and "b" make the list ["a", "b"] in the failure text.
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i == 0 ? "\"" : ", \"") + keys[i] + "\"";
  list += "]";
  return Error{"None of the fallback platforms `" + list + "` were found in the response `platforms` object"};
}

// With downgrades allowed any differing version is offered, older ones too; otherwise only one
// that util::compare_for_update ranks above the running version is offered.
bool is_offered(const util::Version& release, const util::Version& running, bool allow_downgrades) {
  if (allow_downgrades) return util::differs(release, running);
  return util::compare_for_update(release, running) > 0;
}

}  // namespace zephrune::updater
