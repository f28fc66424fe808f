// Z85 encoding and decoding, four bytes to five characters.
#include "util/z85.h"

#include <array>

namespace zephrune::util {

namespace {

constexpr std::uint32_t kBase = 85;

// Digit value of each byte, or -1 for a byte outside the alphabet.
constexpr std::array<int, 256> make_digit_table() {
  std::array<int, 256> table{};
  for (int& entry : table) entry = -1;
  for (std::size_t i = 0; i < kZ85Alphabet.size(); ++i) {
    table[static_cast<unsigned char>(kZ85Alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kDigitOf = make_digit_table();

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    std::array<char, 5> digits{};
    for (std::size_t d = digits.size(); d-- > 0;) {
      digits[d] = kZ85Alphabet[value % kBase];
      value /= kBase;
    }
    out.append(digits.begin(), digits.end());
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 85^5 - 1, above 2^32 - 1, so the group is summed in 64 bits and
    // groups that do not fit in four bytes are refused rather than wrapped.
    std::uint64_t value = 0;
    for (std::size_t d = 0; d < 5; ++d) {
      const int digit = kDigitOf[static_cast<unsigned char>(text[i + d])];
      if (digit < 0) return std::nullopt;
      value = value * kBase + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

}  // namespace zephrune::util
