// Requests on the asset scheme: every URL gets an answer, a file or the start page with status
// 200, or the not-found failure with 500, always with the webview's origin.
#include "assets/asset_server.h"
#include "assets/asset_table.h"
#include "fuzz_check.h"

using namespace zephrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const assets::EmbeddedAssets embedded(assets::kAssetTable);
  util::SchemeRequest request;
  request.url = std::string(fuzz::as_text(data, size));
  const util::SchemeResponse response =
      assets::serve_asset_request(embedded, request, "zephrune", "zephrune://localhost");
  fuzz::check(response.status == 200 || response.status == 500, "an answer is a file or the not-found failure");
  (void)assets::request_path_of(request.url, "zephrune");
  return 0;
}
