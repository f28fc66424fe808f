// Requests on the asset scheme against the real page, and the failure answer.
#include "assets/asset_server.h"

#include <gtest/gtest.h>

#include <array>

namespace zephrune::assets {
namespace {

constexpr std::string_view kScheme = "zephrune";
constexpr std::string_view kOrigin = "zephrune://localhost";

using Headers = std::vector<std::pair<std::string, std::string>>;

// Builds a request for the origin followed by the given suffix and serves it with the fixed scheme
// and origin.
util::SchemeResponse serve(const EmbeddedAssets& assets, std::string_view path_after_origin) {
  util::SchemeRequest request;
  request.url = std::string(kOrigin) + std::string(path_after_origin);
  return serve_asset_request(assets, request, kScheme, kOrigin);
}

struct RequestCase {
  std::string_view request;  // what follows the origin
  std::string_view path;     // the request path P
  std::string_view key;      // the entry that answers
  std::string_view media_type;
};

TEST(ServeAssetRequest, AnswersEveryPathWithAFileOrTheStartPage) {
  // Query and fragment are dropped, escapes are decoded and a trailing slash trimmed; any path
  // whose key is not an exact entry, including different case and ".." segments, is answered with
  // /index.html, and Content-Type comes from path plus body, so missing.css gets the sniffed
  // text/html while missing.svg keeps image/svg+xml.
  const RequestCase cases[] = {
      {"/", "index.html", "/index.html", "text/html"},
      {"", "index.html", "/index.html", "text/html"},
      {"/app.js?v=2#top", "app.js", "/app.js", "text/javascript"},
      {"/app.js/", "app.js", "/app.js", "text/javascript"},
      {"/%61pp.js", "app.js", "/app.js", "text/javascript"},
      {"//app.js", "/app.js", "/app.js", "text/javascript"},
      {"/%5Capp.js", "\\app.js", "/app.js", "text/javascript"},
      {"/index", "index", "/index.html", "text/html"},
      {"/APP.JS", "APP.JS", "/index.html", "text/html"},
      {"/missing.css", "missing.css", "/index.html", "text/html"},
      {"/missing.svg", "missing.svg", "/index.html", "image/svg+xml"},
      {"/a%2F..%2Fapp.js", "a/../app.js", "/index.html", "text/html"},
      {"/C:/x", "C:/x", "/index.html", "text/html"},
      // The other page files, each under its own key with its ending's type.
      {"/styles.css", "styles.css", "/styles.css", "text/css"},
      {"/api.js", "api.js", "/api.js", "text/javascript"},
      {"/updater.js", "updater.js", "/updater.js", "text/javascript"},
      {"/index.html", "index.html", "/index.html", "text/html"},
  };
  const EmbeddedAssets assets(kAssetTable);
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.request);
    // The request path is checked on its own, so a wrong path and a wrong fallback show as
    // different failures.
    EXPECT_EQ(request_path_of(std::string(kOrigin) + std::string(c.request), kScheme), c.path);
    const util::SchemeResponse response = serve(assets, c.request);
    EXPECT_EQ(response.status, 200);
    // A successful answer has exactly these two headers, the origin header first.
    EXPECT_EQ(response.headers, (Headers{{"Access-Control-Allow-Origin", std::string(kOrigin)},
                                         {"Content-Type", std::string(c.media_type)}}));
    // The expected body is read through the same EmbeddedAssets, so the response is compared with
    // decoded bytes.
    const auto expected = assets.get_asset(c.key);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(response.body, *expected);
  }
}

TEST(ServeAssetRequest, CarriesTheOriginItIsGiven) {
  const EmbeddedAssets assets(kAssetTable);
  util::SchemeRequest request;
  request.url = "zephrune://localhost/app.js";
  // The URL and the origin argument differ; the header must carry the argument, not anything taken
  // from the URL.
  const util::SchemeResponse response = serve_asset_request(assets, request, kScheme, "http://zephrune.localhost");
  ASSERT_FALSE(response.headers.empty());
  EXPECT_EQ(response.headers.front(),
            (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "http://zephrune.localhost"}));
}

// Serving the same path twice must give equal bodies and headers, so serving leaves the assets
// able to answer again.
TEST(ServeAssetRequest, ASecondRequestAnswersTheSameBytes) {
  const EmbeddedAssets assets(kAssetTable);
  const util::SchemeResponse first = serve(assets, "/updater.js");
  const util::SchemeResponse second = serve(assets, "/updater.js");
  EXPECT_FALSE(first.body.empty());
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(first.headers, second.headers);
}

// A page whose only file, the start page, holds a stream that does not decode.
constexpr std::array<std::uint8_t, 5> kCorruptStream = {0xff, 0xff, 0xff, 0xff, 0x00};
// One displacement and one entry form a single-slot hash table; the assertion in the test confirms
// that "/index.html" is found in it with seed 7.
constexpr std::array<Displacement, 1> kOnePair = {Displacement{0, 0}};
// The only entry is the start page, holding the five bytes that do not decode.
constexpr std::array<AssetEntry, 1> kBrokenEntries = {AssetEntry{"/index.html", kCorruptStream}};
// No global hashes and an empty page-hash table complete the table.
const AssetTable kBrokenTable = {
    PerfectHashTable<AssetEntry>{/*seed=*/7, kOnePair, kBrokenEntries},
    /*global_hashes=*/{},
    PerfectHashTable<PageHashes>{/*seed=*/0, {}, {}},
};

TEST(ServeAssetRequest, AnswersFiveHundredWhenTheStartPageDoesNotDecode) {
  const EmbeddedAssets assets(kBrokenTable);
  ASSERT_NE(kBrokenTable.assets.find("/index.html"), nullptr);  // found, but corrupt
  // Every request falls back to the start page, which fails to decode, so each answer is 500 with
  // a plain-text body naming the request path, index.html for the root.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/missing.css", "asset not found: missing.css"},
  };
  for (const auto& [request, body] : cases) {
    SCOPED_TRACE(request);
    const util::SchemeResponse response = serve(assets, request);
    EXPECT_EQ(response.status, 500);
    // Failure headers put Content-Type first, the reverse of the success order.
    EXPECT_EQ(response.headers,
              (Headers{{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kOrigin)}}));
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), body);
  }
}

}  // namespace
}  // namespace zephrune::assets
