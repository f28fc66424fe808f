// The asset scheme's request rules.
#include "assets/asset_server.h"

#include <array>

#include "assets/asset_key.h"
#include "assets/media_type.h"
#include "util/text.h"

namespace zephrune::assets {

std::string request_path_of(std::string_view url, std::string_view scheme) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::string prefix = std::string(scheme) + "://localhost";
  std::string_view raw;
  if (url.starts_with(prefix)) raw = url.substr(prefix.size());
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string decoded = util::percent_decode_utf8_lossy(raw);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

util::SchemeResponse serve_asset_request(const EmbeddedAssets& assets, const util::SchemeRequest& request,
                                         std::string_view scheme, std::string_view webview_origin) {
  const std::string path = request_path_of(request.url, scheme);
  // Each candidate goes through asset_key_from_path, so "docs" is tried as "/docs", "/docs.html",
  // "/docs/index.html" and finally "/index.html". The first one that is found and decodes wins.
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html", "index.html"};

  for (const std::string& candidate : candidates) {
    const std::string key = asset_key_from_path(candidate);
    std::optional<std::vector<std::uint8_t>> bytes = assets.get_asset(key);
    if (!bytes) continue;
    // HTML is detected from the key actually found, so a fallback to "/docs.html" is repaired too.
    if (key.ends_with(".html")) {
      const std::string repaired =
          util::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      bytes->assign(repaired.begin(), repaired.end());
    }
    util::SchemeResponse response;
    response.headers = {{"Access-Control-Allow-Origin", std::string(webview_origin)},
                        {"Content-Type", std::string(media_type_for(path, *bytes))}};
    response.body = std::move(*bytes);
    return response;
  }

  // Reached only when every candidate, including "index.html", is missing from the table or fails
  // to decode.
  util::SchemeResponse failure;
  failure.status = 500;
  failure.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(webview_origin)}};
  const std::string text = "asset not found: " + path;
  failure.body.assign(text.begin(), text.end());
  return failure;
}

}  // namespace zephrune::assets
