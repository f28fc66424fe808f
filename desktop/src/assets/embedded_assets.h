// The asset interface: read access to the compiled-in page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"

namespace zephrune::assets {

/// The page's files behind the four operations the rest of the host uses.
class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(const AssetTable& table) : m_table(&table) {}

  /// The plain bytes of `key`, decompressed afresh on every call; nullopt when the key is not
  /// in the table or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view key) const;

  /// Every entry in table order, still compressed.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const;

  /// The global script hashes, then the page's own (none are generated).
  std::vector<ScriptHash> script_hashes_for_page(std::string_view key) const;

 private:
  const AssetTable* m_table;
};

/// Decodes one complete Brotli stream; nullopt when it is corrupt or truncated.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace zephrune::assets
