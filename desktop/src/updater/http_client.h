// HTTP GET for the updater: TLS verified against the system's trust, proxies from the
// environment, redirects followed, the body streamed in parts, and limits that keep a stalled
// or endless answer from holding a check or a download forever.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "build_values.h"
#include "util/result.h"

namespace zephrune::updater {

/// The user agent of every request of the updater.
inline const std::string kUserAgent = std::string("zephrune-desktop-updater/") + build::kVersion;

/// How long the updater waits on the network and how much it takes from it. The defaults are
/// the program's; tests make them small.
struct NetworkLimits {
  /// Connecting, the TLS handshake included.
  std::uint64_t connect_timeout_ms = 30'000;
  /// A transfer slower than this many bytes per second for `low_speed_seconds` ends, whether
  /// nothing has arrived yet (not even the head) or the body has stalled.
  std::uint64_t low_speed_bytes_per_second = 1024;
  std::uint64_t low_speed_seconds = 60;
  /// The largest feed answer read.
  std::uint64_t max_feed_bytes = std::uint64_t{4} * 1024 * 1024;
  /// The largest package downloaded.
  std::uint64_t max_package_bytes = std::uint64_t{512} * 1024 * 1024;
};

struct HttpOptions {
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::uint64_t> timeout_ms;
  /// For every scheme; without it the environment's proxy settings apply.
  std::optional<std::string> proxy;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  /// Whether plain http may carry the request, the first address or a redirect; otherwise
  /// only https is fetched.
  bool allow_insecure_transport = false;
  NetworkLimits limits;
};

/// What arrived before the body.
struct HttpHead {
  long status = 0;
  /// The raw Content-Length value, when the answer had one.
  std::optional<std::string> content_length;
  /// The URL of the answer (after redirects).
  std::string url;
};

/// Receives the head of the final answer once (redirects are followed first), then every part
/// of the body in order. Returning false from either stops the transfer.
struct HttpSink {
  std::function<bool(const HttpHead&)> on_head;
  std::function<bool(std::span<const std::uint8_t>)> on_part;
};

struct CurlApi;

/// Sends a GET of `url`. Failures: "builder error" (with libcurl's reason) when the transfer
/// cannot be set up as asked, before anything is sent; "error sending request for url (URL)" when
/// no answer came (URL being the address fetched last, after any redirect); "error following
/// redirect for url (URL)" for too many redirects or one to an address that is not allowed (URL
/// being the address whose answer redirected); "error decoding response body for url (URL)" when
/// the body breaks off after the head. A time-out adds ": operation timed out". Any status is a
/// success here.
Result<HttpHead> http_get(const std::string& url, const HttpOptions& options, const HttpSink& sink);

/// The same through the functions of `curl`, in place of the libcurl that load_curl() opens.
Result<HttpHead> http_get(const CurlApi& curl, const std::string& url, const HttpOptions& options,
                          const HttpSink& sink);

/// The size announced by a Content-Length value: visible ASCII (and tabs) that reads as an
/// unsigned decimal fitting 64 bits, a leading "+" allowed; otherwise none.
std::optional<std::uint64_t> content_length_of(const std::optional<std::string>& value);

/// A header name as the HTTP grammar allows it (a token).
bool is_valid_header_name(std::string_view name);
/// A header value without control characters other than tab.
bool is_valid_header_value(std::string_view value);

}  // namespace zephrune::updater
