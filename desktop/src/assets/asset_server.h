// Answers requests on the asset scheme from the embedded page.
#pragma once

#include <string>
#include <string_view>

#include "assets/embedded_assets.h"
#include "util/scheme_request.h"

namespace zephrune::assets {

/// The request path P of a URL on `scheme`: cut at "?"/"#", what follows "<scheme>://localhost",
/// one trailing "/" removed, percent-decoded as lossy UTF-8, one leading "/" removed;
/// "index.html" when nothing is left.
std::string request_path_of(std::string_view url, std::string_view scheme);

/// Answers one request: the lookup with its fallbacks (P, P.html, P/index.html, index.html),
/// HTML through lossy UTF-8, the media type, and the headers "Access-Control-Allow-Origin"
/// (`webview_origin`) and "Content-Type"; status 500 "asset not found: P" when nothing answers.
util::SchemeResponse serve_asset_request(const EmbeddedAssets& assets, const util::SchemeRequest& request,
                                         std::string_view scheme, std::string_view webview_origin);

}  // namespace zephrune::assets
