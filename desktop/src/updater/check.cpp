// The update check over the configured feed addresses.
#include "updater/check.h"

#include <filesystem>

#include "updater/http_client.h"
#include "util/headers.h"
#include "util/json_reader.h"
#include "util/text.h"

namespace zephrune::updater {

namespace {

// The running version as it goes into an address: control bytes, "+", DEL and non-ASCII encoded.
std::string encode_version(std::string_view version) {
  // Example: "1.0.0+build" gives "1.0.0%2Bbuild", since '+' is 0x2B, so c >> 4 is 2 and c & 0xF is
  // 0xB.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : version) {
    if (c <= 0x1F || c == '+' || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The next search starts after the inserted text, so a value that itself contains `from` is not
  // replaced again and the loop cannot run forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// A later pair with the same name in any ASCII case replaces the earlier one, so [("accept", "a"),
// ("Accept", "b")] gives [("Accept", "b")]. The first invalid name or value fails the whole list.
Result<Headers> convert_headers(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Headers out;
  for (const auto& [name, value] : pairs) {
    if (!is_valid_header_name(name)) return Error{"invalid HTTP header name"};
    if (!is_valid_header_value(value)) return Error{"failed to parse header value"};
    std::erase_if(out, [&](const auto& h) { return util::equals_ignore_ascii_case(h.first, name); });
    out.emplace_back(name, value);
  }
  return out;
}

// Both the percent-encoded and the literal brace spellings are filled. The target falls back to
// the running OS and bundle_type to "unknown", so "/{{target}}/{{arch}}" with os "linux" and arch
// "x86_64" gives "/linux/x86_64".
std::string fill_placeholders(const std::string& address, const UpdaterState& state,
                              const std::optional<std::string>& target) {
  const std::string version = encode_version(state.running_version.to_string());
  const std::string target_text = target.value_or(state.os);
  const std::string kind = state.installer_kind.value_or("unknown");
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", version}, {"target", target_text}, {"arch", state.arch}, {"bundle_type", kind}};
  std::string out = address;
  for (const auto& [name, value] : values) replace_all(out, "%7B%7B" + std::string(name) + "%7D%7D", value);
  for (const auto& [name, value] : values) replace_all(out, "{{" + std::string(name) + "}}", value);
  return out;
}

// Headers, proxy, endpoints and executable path are all checked before any request goes out. The
// endpoints are then tried in order, and the first that yields a valid release document ends the
// loop.
Result<std::optional<UpdateRecord>> check_for_update(const UpdaterState& state, const CheckOptions& options) {
  auto headers = convert_headers(options.headers);
  if (!headers) return headers.error();
  if (options.proxy) {
    if (auto proxy = util::parse_url(*options.proxy); !proxy) return proxy.error();
  }
  if (state.settings.endpoints.empty()) return Error{"Updater does not have any endpoints set."};
  if (!state.executable_path) return state.executable_path.error();
  if (!std::filesystem::path(*state.executable_path).has_parent_path()) {
    return Error{"Failed to determine updater package extract path."};
  }

  Headers request_headers = *headers;
  // Accept is added only when the caller did not set it, in any case.
  if (!util::find_header(request_headers, "Accept")) request_headers.emplace_back("Accept", "application/json");
  HttpOptions http;
  http.headers = request_headers;
  http.timeout_ms = options.timeout_ms;
  http.proxy = options.proxy;
  http.accept_invalid_certs = state.settings.dangerous_accept_invalid_certs;
  http.accept_invalid_hostnames = state.settings.dangerous_accept_invalid_hostnames;
  http.allow_insecure_transport = state.settings.dangerous_insecure_transport_protocol;
  http.limits = state.limits;
  // One bound serves both the announced length and the bytes actually read, and it also limits the
  // JSON reader below.
  const std::uint64_t max_bytes = state.limits.max_feed_bytes;

  // Holds the latest endpoint failure. A later valid document clears it, while a skipped non-2xx
  // answer leaves it as it is.
  std::optional<Error> remembered;
  std::optional<ReleaseDocument> release;
  nlohmann::json raw;
  for (const util::Url& endpoint : state.settings.endpoints) {
    auto url = util::parse_url(fill_placeholders(endpoint.href(), state, options.target));
    if (!url) return url.error();
    std::string body;
    bool successful = false;
    bool too_large = false;
    HttpSink sink;
    // Only a successful answer's body is read, and no more of it than a release document needs.
    sink.on_head = [&](const HttpHead& head) {
      successful = head.status >= 200 && head.status <= 299;
      const auto announced = content_length_of(head.content_length);
      too_large = successful && announced && *announced > max_bytes;
      return !too_large;
    };
    sink.on_part = [&](std::span<const std::uint8_t> part) {
      if (!successful) return false;
      // Example: with max_bytes 1000, a body of 900 and a part of 200, 1100 exceeds the bound, so
      // the part is refused and the body stays at 900 bytes.
      too_large = body.size() + part.size() > max_bytes;
      if (too_large) return false;
      body.append(reinterpret_cast<const char*>(part.data()), part.size());
      return true;
    };
    auto head = http_get(url->href(), http, sink);
    if (too_large) {
      remembered = Error{"Could not fetch a valid release JSON from the remote: the answer of " + url->href() +
                         " is larger than " + std::to_string(max_bytes) + " bytes"};
      continue;
    }
    // A decoding failure on a non-successful answer skips the endpoint without remembering
    // anything; on a successful answer it ends the whole check.
    if (!head && !successful && head.message().starts_with("error decoding response body")) continue;
    if (!head) {
      if (head.message().starts_with("error decoding response body")) return head.error();
      remembered = head.error();
      continue;
    }
    // 204 means no update and ends the check at once, even when later endpoints remain.
    if (head->status == 204) return std::optional<UpdateRecord>();
    if (head->status < 200 || head->status > 299) continue;
    // Bounded in depth, so the copy below and the handle's rawJson never recurse deeply.
    Result<nlohmann::json> value = util::read_json<nlohmann::json>(body, {static_cast<std::size_t>(max_bytes)});
    // A successful answer whose body is not JSON ends the check instead of trying the next
    // endpoint.
    if (!value) return Error{"error decoding response body for url (" + head->url + ")"};
    // The parsed value is copied before it is read, so rawJson later shows the whole document.
    raw = *value;
    auto read = read_release_document(*value);
    if (!read) {
      remembered = read.error();
      continue;
    }
    remembered.reset();
    release = std::move(*read);
    break;
  }
  if (remembered) return *remembered;
  // Reached when every endpoint answered outside 2xx and nothing was remembered.
  if (!release) return Error{"Could not fetch a valid release JSON from the remote"};
  // A version that is not offered, e.g. an older one while downgrades are off, answers "no
  // update", not an error.
  if (!is_offered(release->version, state.running_version, state.settings.allow_downgrades)) {
    return std::optional<UpdateRecord>();
  }
  auto package = select_package(*release, options.target,
                                platform_keys(options.target, state.os, state.arch, state.installer_kind));
  if (!package) return package.error();
  // The chosen package's address is checked against the insecure-transport setting before the
  // record is built.
  if (!is_secure_enough(state.settings, package->url)) return Error{kInsecurePackage};

  UpdateRecord record;
  record.current_version = state.running_version.to_string();
  record.offered_version = release->version.to_string();
  if (release->pub_date) {
    auto written = util::format_rfc3339(*release->pub_date);
    if (!written) return Error{"Failed to format date"};
    record.date = std::move(*written);
  }
  record.notes = release->notes;
  record.raw = std::move(raw);
  record.package_url = std::move(package->url);
  record.signature = std::move(package->signature);
  record.headers = std::move(*headers);
  record.proxy = options.proxy;
  record.limits = state.limits;
  record.settings = state.settings;
  record.product_name = state.product_name;
  record.arguments = state.arguments;
  return std::optional<UpdateRecord>(std::move(record));
}

nlohmann::ordered_json update_handle(std::uint32_t rid, const UpdateRecord& record) {
  nlohmann::ordered_json handle;
  handle["rid"] = rid;
  handle["currentVersion"] = record.current_version;
  handle["version"] = record.offered_version;
  handle["date"] = record.date ? nlohmann::ordered_json(*record.date) : nlohmann::ordered_json();
  handle["body"] = record.notes ? nlohmann::ordered_json(*record.notes) : nlohmann::ordered_json();
  // Dumping and parsing again turns nlohmann::json into ordered_json; the keys come out in the
  // sorted order that nlohmann::json keeps, not in the feed's order.
  handle["rawJson"] = nlohmann::ordered_json::parse(record.raw.dump());
  return handle;
}

}  // namespace zephrune::updater
