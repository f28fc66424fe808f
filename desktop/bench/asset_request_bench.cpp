// One asset request: request path, key, lookup, decompression and sniffing.
#include <benchmark/benchmark.h>

#include "assets/asset_server.h"

namespace {

using namespace zephrune::assets;

// The asset table and the request are built once, outside the timed loop, so each iteration times
// only one serve_asset_request call on the same URL.
void BM_AssetRequest(benchmark::State& state, const char* url) {
  const EmbeddedAssets assets(kAssetTable);
  zephrune::util::SchemeRequest request;
  request.url = url;
  for (auto _ : state) {
    zephrune::util::SchemeResponse response = serve_asset_request(assets, request, "zephrune", "zephrune://localhost");
    // Marks the body as used so that the compiler cannot drop the call.
    benchmark::DoNotOptimize(response.body.data());
  }
}

// Each capture runs the same function with its own URL and reports under the given label.
BENCHMARK_CAPTURE(BM_AssetRequest, index, "zephrune://localhost/");
BENCHMARK_CAPTURE(BM_AssetRequest, script, "zephrune://localhost/app.js");
BENCHMARK_CAPTURE(BM_AssetRequest, fallback, "zephrune://localhost/missing.css");

}  // namespace
