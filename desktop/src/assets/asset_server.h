// Answers requests on the asset scheme from the embedded page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"

namespace zephrune::assets {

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

/// The request path P of a URL on `scheme`: cut at "?"/"#", what follows "<scheme>://localhost",
/// one trailing "/" removed, percent-decoded as lossy UTF-8, one leading "/" removed;
/// "index.html" when nothing is left.
std::string request_path_of(std::string_view url, std::string_view scheme);

/// Answers one request: the lookup with its fallbacks (P, P.html, P/index.html, index.html),
/// HTML through lossy UTF-8, the media type, and the headers "Access-Control-Allow-Origin"
/// (`webview_origin`) and "Content-Type"; status 500 "asset not found: P" when nothing answers.
SchemeResponse serve_asset_request(const EmbeddedAssets& assets, const SchemeRequest& request, std::string_view scheme,
                                   std::string_view webview_origin);

}  // namespace zephrune::assets
