// Reading the updater's section.
#include "updater/settings.h"

#include "channel/command.h"

namespace zephrune::updater {

namespace {

// A key and its dashed alias count as one; giving both is a duplicate of the first form.
Result<const nlohmann::ordered_json*> find_key(const nlohmann::ordered_json& section, std::string_view key,
                                               std::string_view alias = {}) {
  // The lookup goes through std::string keys, and both the plain key and its dashed alias are
  // looked up before either is returned, so that a key given in both forms can be caught as a
  // duplicate.
  const auto plain = section.find(std::string(key));
  const auto dashed = alias.empty() ? section.end() : section.find(std::string(alias));
  // Giving both forms fails even when the values agree:
  // {"installMode":"quiet","install-mode":"quiet"} gives "duplicate field `installMode`". The
  // error always names the plain key.
  if (plain != section.end() && dashed != section.end()) return Error{"duplicate field `" + std::string(key) + "`"};
  if (plain != section.end()) return &*plain;
  if (dashed != section.end()) return &*dashed;
  // A null pointer means the key is absent, which is not an error here. Each caller decides
  // whether absence means a default or a missing field.
  return static_cast<const nlohmann::ordered_json*>(nullptr);
}

// An absent flag reads as false. A JSON null is present but not a boolean, so it fails, unlike
// "windows", where null counts as absent.
Result<bool> read_flag(const nlohmann::ordered_json& section, std::string_view key, std::string_view alias) {
  auto found = find_key(section, key, alias);
  if (!found) return found.error();
  if (*found == nullptr) return false;
  if (!(*found)->is_boolean()) return Error{channel::unexpected_type(**found, "a boolean")};
  return (*found)->get<bool>();
}

Result<std::optional<WindowsSettings>> read_windows(const nlohmann::ordered_json& section) {
  auto found = find_key(section, "windows");
  if (!found) return found.error();
  // An absent or null "windows" leaves the optional empty, and hand_off then copies no install
  // mode or installer arguments into the request.
  if (*found == nullptr || (*found)->is_null()) return std::optional<WindowsSettings>();
  const nlohmann::ordered_json& windows = **found;
  if (!windows.is_object()) return Error{channel::unexpected_type(windows, "struct WindowsConfig")};
  // If "installMode" is absent, the default install mode of passive stays in place.
  WindowsSettings out;
  auto mode = find_key(windows, "installMode", "install-mode");
  if (!mode) return mode.error();
  if (*mode != nullptr) {
    if (!(*mode)->is_string()) return Error{channel::unexpected_type(**mode, "a string")};
    const std::string text = (*mode)->get<std::string>();
    // The match is exact and case-sensitive, so "quiet" is accepted but "Quiet" and "basic-ui"
    // fall through to the unknown-variant error.
    if (text == "basicUi")
      out.install_mode = InstallMode::basic_ui;
    else if (text == "quiet")
      out.install_mode = InstallMode::quiet;
    else if (text == "passive")
      out.install_mode = InstallMode::passive;
    else
      return Error{"unknown variant `" + text + "`, expected one of `basicUi`, `quiet`, `passive`"};
  }
  auto args = find_key(windows, "installerArgs", "installer-args");
  if (!args) return args.error();
  if (*args != nullptr) {
    if (!(*args)->is_array()) return Error{channel::unexpected_type(**args, "a sequence")};
    // Arguments keep their order. A non-string element anywhere fails the whole section, not just
    // that element.
    for (const auto& arg : **args) {
      if (!arg.is_string()) return Error{channel::unexpected_type(arg, "a string")};
      out.installer_args.push_back(arg.get<std::string>());
    }
  }
  return std::optional<WindowsSettings>(std::move(out));
}

}  // namespace

Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json& section) {
  // The section must be an object. Any other JSON type is reported against the "struct Config"
  // shape.
  if (!section.is_object()) return Error{channel::unexpected_type(section, "struct Config")};
  UpdaterSettings settings;

  auto endpoints = find_key(section, "endpoints");
  if (!endpoints) return endpoints.error();
  if (*endpoints != nullptr) {
    if (!(*endpoints)->is_array()) return Error{channel::unexpected_type(**endpoints, "a sequence")};
    // If "endpoints" is absent or an empty array, no endpoints are stored. Otherwise the first
    // entry that fails util::parse_url stops the read with that parser's error.
    for (const auto& endpoint : **endpoints) {
      if (!endpoint.is_string()) return Error{channel::unexpected_type(endpoint, "a string")};
      auto url = util::parse_url(endpoint.get<std::string>());
      if (!url) return url.error();
      settings.endpoints.push_back(std::move(*url));
    }
  }

  auto pubkey = find_key(section, "pubkey");
  if (!pubkey) return pubkey.error();
  // "pubkey" is the only key whose absence is an error.
  if (*pubkey == nullptr) return Error{"missing field `pubkey`"};
  if (!(*pubkey)->is_string()) return Error{channel::unexpected_type(**pubkey, "a string")};
  settings.pubkey = (*pubkey)->get<std::string>();

  auto windows = read_windows(section);
  if (!windows) return windows.error();
  settings.windows = std::move(*windows);

  struct Flag {
    std::string_view key;
    std::string_view alias;
    bool* target;
  };
  // Each entry ties a camelCase key and its dashed alias to the field it sets. The flags are read
  // in table order, and the first error stops the read.
  const Flag flags[] = {
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       &settings.dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs", &settings.dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       &settings.dangerous_accept_invalid_hostnames},
      {"requireSignedVersion", "require-signed-version", &settings.require_signed_version},
      {"allowDowngrades", "allow-downgrades", &settings.allow_downgrades},
  };
  for (const Flag& flag : flags) {
    auto value = read_flag(section, flag.key, flag.alias);
    if (!value) return value.error();
    *flag.target = *value;
  }

  // The check waits until all flags are read, because dangerous_insecure_transport_protocol may
  // come after "endpoints" in the object. Checking inside the endpoint loop would still see false
  // there.
  for (const util::Url& endpoint : settings.endpoints) {
    if (!is_secure_enough(settings, endpoint)) return Error{kInsecureEndpoint};
  }
  return settings;
}

bool is_secure_enough(const UpdaterSettings& settings, const util::Url& url) {
  return settings.dangerous_insecure_transport_protocol || url.scheme() == "https";
}

}  // namespace zephrune::updater
