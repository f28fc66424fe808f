// Base64 with the standard alphabet and "=" padding: encoding, and strict decoding that names the fault.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zephrune::util {

/// Encodes bytes as padded base64 (RFC 4648, standard alphabet).
std::string base64_encode(std::span<const std::uint8_t> bytes);

/// Encodes the bytes of a text as padded base64.
std::string base64_encode(std::string_view bytes);

/// Decodes padded base64. Only the canonical form is accepted: no whitespace, padding exactly to a
/// multiple of four, and no set bits after the last whole byte. The failures, checked in this order:
/// "Invalid symbol <byte>, offset <offset>." for a byte outside the alphabet (or data after "="),
/// "Invalid input length: <symbols>" when the symbols before the padding cannot form whole bytes,
/// "Invalid padding" for missing or excess "=", and
/// "Invalid last symbol <byte>, offset <offset>, decoded value <value>." for stray trailing bits.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace zephrune::util
