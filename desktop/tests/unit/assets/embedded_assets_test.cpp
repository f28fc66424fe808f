// The compiled-in page: lookup, decompression and the generated table.
#include "assets/embedded_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zephrune::assets {
namespace {

// Reads a page source file under ZEPHRUNE_SOURCE_DIR/src in binary mode; a missing file gives an
// empty string, which then fails the comparison.
std::string read_source(const std::string& name) {
  std::ifstream in(std::string(ZEPHRUNE_SOURCE_DIR) + "/src/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(EmbeddedAssets, EveryPageFileDecompressesToItsSource) {
  const EmbeddedAssets assets(kAssetTable);
  for (const char* name : {"index.html", "styles.css", "app.js", "api.js", "updater.js"}) {
    // Keys are the file name with a leading slash.
    const auto bytes = assets.get_asset(std::string("/") + name);
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), read_source(name)) << name;
  }
}

TEST(EmbeddedAssets, LookupIsExactAndCaseSensitive) {
  const EmbeddedAssets assets(kAssetTable);
  // Lookup does no normalising: different case, a missing or trailing slash, a prefix, a longer
  // ending, the empty key and a bare "/" all miss.
  for (const char* key : {"/APP.JS", "app.js", "/app.js/", "/app.j", "/app.jsx", "", "/"}) {
    EXPECT_FALSE(assets.get_asset(key).has_value()) << key;
  }
}

TEST(EmbeddedAssets, ListsEveryEntryCompressedAndHashesEachScript) {
  const EmbeddedAssets assets(kAssetTable);
  // list_assets gives each key with its compressed bytes; decompressing them must equal what
  // get_asset returns for that key.
  const auto entries = assets.list_assets();
  EXPECT_EQ(entries.size(), 5u);
  for (const auto& [key, data] : entries) {
    const auto plain = assets.get_asset(key);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(brotli_decompress(data), plain);
  }
  const auto hashes = assets.script_hashes_for_page("/index.html");
  ASSERT_EQ(hashes.size(), 3u);
  for (const ScriptHash& hash : hashes) {
    EXPECT_EQ(hash.kind, HashKind::script);
    // 53 characters: "'sha256-" is 8, a 32-byte digest in base64 is 44, and the closing quote is
    // 1.
    EXPECT_EQ(hash.text.size(), 53u);
    EXPECT_TRUE(hash.text.starts_with("'sha256-") && hash.text.ends_with("'")) << hash.text;
  }
}

TEST(EmbeddedAssets, CorruptOrTruncatedStreamsDoNotDecode) {
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00};
  EXPECT_FALSE(brotli_decompress(garbage).has_value());
  const AssetEntry& entry = *kAssetTable.assets.find("/index.html");
  // Dropping the last four bytes of a valid stream must also fail to decode, as must empty input.
  const std::vector<std::uint8_t> truncated(entry.data.begin(), entry.data.end() - 4);
  EXPECT_FALSE(brotli_decompress(truncated).has_value());
  EXPECT_FALSE(brotli_decompress({}).has_value());
}

}  // namespace
}  // namespace zephrune::assets
