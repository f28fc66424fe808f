// Z85 (ZeroMQ RFC 32) encoding with the standard alphabet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zephrune::util {

/// The 85 characters of the standard Z85 alphabet, in digit order.
inline constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

/// Encodes bytes whose count is a multiple of 4: each group read big-endian as five digits.
/// Returns nullopt when the count is not a multiple of 4.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

/// Decodes text whose length is a multiple of 5; nullopt on a bad length, character or overflow.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace zephrune::util
