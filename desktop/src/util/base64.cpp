// Base64 encoding and strict decoding.
#include "util/base64.h"

#include <array>

namespace zephrune::util {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

std::string invalid_symbol(unsigned char byte, std::size_t offset) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t group = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
  out += kAlphabet[(group >> 18) & 0x3F];
  out += kAlphabet[(group >> 12) & 0x3F];
  out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
  out += '=';
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // The symbols end at the first "="; anything but "=" after it is data in the wrong place, and
  // the first "=" is named because that is where the text stopped being base64.
  std::size_t symbols = 0;
  while (symbols < text.size() && text[symbols] != '=') {
    const auto byte = static_cast<unsigned char>(text[symbols]);
    if (kDecode[byte] == kNotInAlphabet) return Error{invalid_symbol(byte, symbols)};
    ++symbols;
  }
  for (std::size_t i = symbols; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '=') continue;
    if (kDecode[byte] == kNotInAlphabet) return Error{invalid_symbol(byte, i)};
    return Error{invalid_symbol('=', symbols)};
  }
  // One symbol carries six bits: a lone one in the last group cannot make a byte.
  if (symbols % 4 == 1) return Error{"Invalid input length: " + std::to_string(symbols)};
  const std::size_t padding = text.size() - symbols;
  if (padding != (4 - symbols % 4) % 4) return Error{"Invalid padding"};

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    bits = (bits << 6) | kDecode[static_cast<unsigned char>(text[i])];
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      bits &= (1u << bit_count) - 1;
    }
  }
  // Leftover bits must be zero, so that each byte string has exactly one encoding.
  if (bits != 0) {
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    return Error{"Invalid last symbol " + std::to_string(last) + ", offset " + std::to_string(symbols - 1) +
                 ", decoded value " + std::to_string(kDecode[last]) + "."};
  }
  return out;
}

}  // namespace zephrune::util
