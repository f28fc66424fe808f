// Z85 encoding: the published test vector, round trips and refusals.
#include "util/z85.h"

#include <gtest/gtest.h>

#include <vector>

namespace zephrune::util {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Z85, EncodesAndDecodesThePublishedVector) {
  const Bytes hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), hello);
}

TEST(Z85, GroupExtremesUseTheFirstAndLastDigits) {
  EXPECT_EQ(z85_encode(Bytes{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  EXPECT_EQ(z85_decode("%nSc0"), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Z85, RoundTripsByteStrings) {
  std::vector<Bytes> inputs = {{}, {1, 2, 3, 4}, {0x00, 0xFF, 0x80, 0x7F, 0x55, 0xAA, 0x01, 0xFE}};
  Bytes every_byte(256);
  for (std::size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = static_cast<std::uint8_t>(i * 7 + 3);
  inputs.push_back(every_byte);
  for (const Bytes& input : inputs) {
    const auto text = z85_encode(input);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), input.size() / 4 * 5);
    EXPECT_EQ(text->find_first_not_of(kZ85Alphabet), std::string::npos) << *text;
    EXPECT_EQ(z85_decode(*text), input);
  }
}

TEST(Z85, RefusesBadLengthsCharactersAndOverflow) {
  for (std::size_t size : {1u, 2u, 3u, 5u, 15u}) {
    EXPECT_FALSE(z85_encode(Bytes(size, 0x42)).has_value()) << size;
  }
  for (const char* text : {"H", "Hell", "HelloW", "HelloWorld!"}) {
    EXPECT_FALSE(z85_decode(text).has_value()) << text;
  }
  // Outside the alphabet: space, quote, comma, backslash, tilde, a high byte.
  for (const char* text : {"Hello orld", "Hello\"orld", "Hello,orld", "Hello\\orld", "Hello~orld", "Hello\xC3orld"}) {
    EXPECT_FALSE(z85_decode(text).has_value()) << text;
  }
  // One past 0xFFFFFFFF, and the largest five digits, would wrap in 32 bits.
  EXPECT_FALSE(z85_decode("%nSc1").has_value());
  EXPECT_FALSE(z85_decode("#####").has_value());
}

}  // namespace
}  // namespace zephrune::util
