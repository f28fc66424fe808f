// Base64: the RFC 4648 vectors, round trips, and the decoder's exact failure texts.
#include "util/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephrune::util {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters into bytes so they compare against decoded output.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64, EncodesAndDecodesThePublishedVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // `value()` on each decode result means an unexpected failure aborts that check, rather than
  // comparing against garbage.
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded);
    EXPECT_EQ(base64_decode(encoded).value(), bytes_of(plain)) << encoded;
  }
}

TEST(Base64, RoundTripsEveryByteValueAtEachPaddingLength) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  // These lengths leave remainders 1, 2, 0 and 1 modulo 3. That covers both padded endings and the
  // unpadded one, and every output length must be a multiple of 4.
  for (std::size_t size : {253u, 254u, 255u, 256u}) {
    const Bytes input(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(size));
    const std::string text = base64_encode(input);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64_decode(text).value(), input) << size;
  }
  // These three bytes encode to symbols 62 and 63, which pins the standard `+` and `/` alphabet.
  EXPECT_EQ(base64_encode(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64, RefusesNonCanonicalTextWithTheDecodersText) {
  // Symbols are reported by decimal byte value at a zero-based offset. The `Zm9vY===` case shows
  // that trailing `=` are not counted in the reported length. Padding is required. The last symbol
  // must leave its unused bits zero: `h` (value 33) and `9` (value 61) leave bits set.
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v!mFy", "Invalid symbol 33, offset 4."},
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
      {"Zm9-", "Invalid symbol 45, offset 3."},      // the URL-safe alphabet is not this one
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},  // data after the padding
      {"Zg=\xC3\xA9", "Invalid symbol 195, offset 3."},
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY===", "Invalid input length: 5"},
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"====", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1, decoded value 33."},
      {"Zm9=", "Invalid last symbol 57, offset 2, decoded value 61."},
  };
  for (const auto& [text, reason] : cases) {
    const auto decoded = base64_decode(text);
    // ASSERT stops at any text that decodes, before `message()` is read.
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.message(), reason) << text;
  }
}

}  // namespace
}  // namespace zephrune::util
