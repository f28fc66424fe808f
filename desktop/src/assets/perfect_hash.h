// The static perfect-hash scheme shared by the build-time packer and the run-time lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zephrune::assets {

/// One displacement pair per bucket of keys.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

/// The three hash values of a key under a seed: a bucket selector and two slot functions.
struct KeyHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

/// Hashes a key with the table's seed.
KeyHashes hash_key(std::string_view key, std::uint64_t seed);

/// The one candidate slot of a key: bucket g picks its pair, which displaces f1 and f2.
inline std::size_t slot_of(const KeyHashes& h, std::span<const Displacement> displacements, std::size_t entry_count) {
  const Displacement& d = displacements[h.g % displacements.size()];
  const std::uint64_t mixed = std::uint64_t{d.d2} + std::uint64_t{h.f1} * d.d1 + h.f2;
  return static_cast<std::size_t>(mixed % entry_count);
}

}  // namespace zephrune::assets
