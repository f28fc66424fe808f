// HTTP GET for the updater: TLS verified against the system's trust, proxies from the
// environment, redirects followed, the body streamed in parts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace zephrune::updater {

/// The user agent of every request of the updater.
inline constexpr char kUserAgent[] = "zephrune-desktop-updater/0.2.0";

struct HttpOptions {
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::uint64_t> timeout_ms;
  /// For every scheme; without it the environment's proxy settings apply.
  std::optional<std::string> proxy;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

/// What arrived before the body.
struct HttpHead {
  long status = 0;
  /// The raw Content-Length value, when the answer had one.
  std::optional<std::string> content_length;
  /// The URL of the answer (after redirects).
  std::string url;
};

/// Receives the head once, then every part of the body in order. Returning false from
/// `on_part` stops the transfer.
struct HttpSink {
  std::function<void(const HttpHead&)> on_head;
  std::function<bool(std::span<const std::uint8_t>)> on_part;
};

/// Sends a GET of `url`. Failures: "builder error", "error sending request for url (URL)",
/// "error following redirect for url (URL)", or "error decoding response body for url (URL)"
/// when the body breaks off after the head. Any status is a success here.
Result<HttpHead> http_get(const std::string& url, const HttpOptions& options, const HttpSink& sink);

/// A header name as the HTTP grammar allows it (a token).
bool is_valid_header_name(std::string_view name);
/// A header value without control characters other than tab.
bool is_valid_header_value(std::string_view value);

}  // namespace zephrune::updater
