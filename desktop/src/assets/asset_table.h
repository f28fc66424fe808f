// The compiled-in page: a constant lookup table of Brotli streams plus the scripts' hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/perfect_hash.h"

namespace zephrune::assets {

/// One page file: its asset key ("/app.js") and its bytes as one Brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> data;
};

enum class HashKind { script, style };

/// "'sha256-<base64>'" of a file's plain bytes.
struct ScriptHash {
  HashKind kind;
  std::string_view text;
};

/// The per-page script hashes of one HTML page.
struct PageHashes {
  std::string_view key;
  std::span<const ScriptHash> hashes;
};

/// A static perfect-hash table over the keys of Entry.
template <class Entry>
struct PerfectHashTable {
  std::uint64_t seed;
  std::span<const Displacement> displacements;
  std::span<const Entry> entries;

  /// The entry whose key equals `key` byte for byte, or nullptr.
  const Entry* find(std::string_view key) const {
    if (displacements.empty() || entries.empty()) return nullptr;
    const Entry& candidate = entries[slot_of(hash_key(key, seed), displacements, entries.size())];
    return candidate.key == key ? &candidate : nullptr;
  }
};

/// Everything the packer generates: made of constants only.
struct AssetTable {
  PerfectHashTable<AssetEntry> assets;
  std::span<const ScriptHash> global_hashes;
  PerfectHashTable<PageHashes> page_hashes;
};

/// Defined by the generated page library that the executable links.
extern const AssetTable kAssetTable;

}  // namespace zephrune::assets
