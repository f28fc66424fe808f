// Key hashing for the perfect-hash tables: a seeded 64-bit FNV-1a, finished with a strong mixer.
#include "assets/perfect_hash.h"

namespace zephrune::assets {

namespace {

std::uint64_t mix(std::uint64_t x) {
  // splitmix64's finaliser spreads FNV's weak low bits over the whole word.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

KeyHashes hash_key(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix(seed);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix(h);
  const std::uint64_t b = mix(h ^ 0x9e3779b97f4a7c15ULL);
  return KeyHashes{static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

}  // namespace zephrune::assets
