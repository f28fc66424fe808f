// The random source: real bytes, retried short and interrupted reads, and a fatal failure.
#include "util/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <vector>

namespace zephrune::util {
namespace {

TEST(FillRandom, FillsEveryByteWithFreshData) {
  // 64 bytes that are all zero, or two draws that agree, have odds far below any real fault.
  std::array<std::uint8_t, 64> first{};
  std::array<std::uint8_t, 64> second{};
  fill_random(first);
  fill_random(second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0; }));
  // The last bytes are covered too, not just the first read's worth.
  EXPECT_TRUE(std::any_of(first.end() - 16, first.end(), [](std::uint8_t b) { return b != 0; }));

  std::set<std::uint32_t> draws;
  for (int i = 0; i < 8; ++i) draws.insert(random_u32());
  EXPECT_GT(draws.size(), 1u);
}

// A source that hands out at most three bytes per call and is interrupted before every read.
struct ChoppySource {
  static inline int calls = 0;
  static inline std::uint8_t next_value = 0;
  static long read(std::uint8_t* buffer, std::size_t length) {
    if (calls++ % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    const std::size_t count = std::min<std::size_t>(length, 3);
    for (std::size_t i = 0; i < count; ++i) buffer[i] = ++next_value;
    return static_cast<long>(count);
  }
};

TEST(FillRandom, RetriesShortAndInterruptedReadsUntilTheBufferIsFull) {
  ChoppySource::calls = 0;
  ChoppySource::next_value = 0;
  std::vector<std::uint8_t> out(10, 0);
  fill_random_from(out, &ChoppySource::read);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(ChoppySource::calls, 8);  // four reads of 3, 3, 3 and 1 bytes, each after an EINTR
}

TEST(FillRandomDeathTest, AFailingSourceIsFatalWithItsReason) {
  std::array<std::uint8_t, 16> out{};
  const RandomSource broken = [](std::uint8_t*, std::size_t) -> long {
    errno = EIO;
    return -1;
  };
  EXPECT_DEATH(fill_random_from(out, broken),
               "^the system's random source failed: Input/output error \\(os error 5\\)\n");
  const RandomSource empty = [](std::uint8_t*, std::size_t) -> long { return 0; };
  EXPECT_DEATH(fill_random_from(out, empty), "^the system's random source returned no bytes\n");
}

}  // namespace
}  // namespace zephrune::util
