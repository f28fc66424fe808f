// The package buffer: the bytes come back as they were appended, whether its pages were readied
// ahead on another thread or not, and a package given up half-way or moved ends cleanly.
#include "updater/package_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zephrune::updater {
namespace {

// Distinct bytes at every offset, so a part written to the wrong place shows.
std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 12));
  return bytes;
}

// Appends `bytes` in parts of `part` bytes; false when an append failed.
bool append_in_parts(PackageBytes& package, const std::vector<std::uint8_t>& bytes, std::size_t part) {
  for (std::size_t at = 0; at < bytes.size(); at += part) {
    const std::size_t n = std::min(part, bytes.size() - at);
    if (!package.append(std::span(bytes).subspan(at, n))) return false;
  }
  return true;
}

bool holds(const PackageBytes& package, const std::vector<std::uint8_t>& bytes) {
  return package.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), package.bytes().begin());
}

TEST(PackageBytes, HoldsTheBytesAsAppendedWithItsSizeAnnouncedOrNot) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::vector<std::uint8_t> bytes = pattern(48 * kMiB + 12345);
  struct Case {
    const char* what;
    std::size_t announced;  // 0: none
    std::size_t part;
  };
  // Larger than the pages readied ahead, in parts the size of TLS records and in uneven ones;
  // announced smaller than what arrives, so that the buffer grows while its pages are readied.
  for (const Case& c : {Case{"announced", bytes.size(), 16384}, Case{"uneven parts", bytes.size(), 70001},
                        Case{"announced too small", 20 * kMiB, 16384}, Case{"unannounced", 0, 16384}}) {
    PackageBytes package;
    if (c.announced != 0) {
      ASSERT_TRUE(package.expect(c.announced)) << c.what;
    }
    ASSERT_TRUE(append_in_parts(package, bytes, c.part)) << c.what;
    EXPECT_TRUE(holds(package, bytes)) << c.what;
  }
}

TEST(PackageBytes, APackageGivenUpOrMovedHalfWayEndsCleanly) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::vector<std::uint8_t> bytes = pattern(24 * kMiB);
  {
    PackageBytes dropped;
    ASSERT_TRUE(dropped.expect(256 * kMiB));
    ASSERT_TRUE(append_in_parts(dropped, bytes, 16384));
  }
  PackageBytes package;
  ASSERT_TRUE(package.expect(64 * kMiB));
  ASSERT_TRUE(append_in_parts(package, bytes, 16384));
  PackageBytes moved(std::move(package));
  ASSERT_TRUE(append_in_parts(moved, bytes, 16384));
  PackageBytes assigned;
  assigned = std::move(moved);
  std::vector<std::uint8_t> twice = bytes;
  twice.insert(twice.end(), bytes.begin(), bytes.end());
  EXPECT_TRUE(holds(assigned, twice));
}

}  // namespace
}  // namespace zephrune::updater
