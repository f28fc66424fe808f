// Bytes from the system's cryptographic random source.
#pragma once

#include <cstdint>
#include <span>

namespace zephrune::util {

/// Fills `out` from the kernel's CSPRNG (getrandom); a failure of the source is fatal.
void fill_random(std::span<std::uint8_t> out);

/// One random unsigned 32-bit number from the same source.
std::uint32_t random_u32();

}  // namespace zephrune::util
