// A request on a custom URL scheme and its answer, as the webview and the host hand them over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zephrune::util {

/// The most body bytes that a request hands over. The platform layer reads at most one byte
/// more, so a larger body is seen to be larger without being read whole.
inline constexpr std::size_t kMaxRequestBodyBytes = std::size_t{1} << 20;

/// An HTTP-like request as the webview hands it over.
struct SchemeRequest {
  std::string url;
  /// The label of the webview that made the request (filled by the platform layer).
  std::string webview_label;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

/// The answer: status, headers in order, body.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

}  // namespace zephrune::util
