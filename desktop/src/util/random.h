// Bytes from the system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zephrune::util {

/// Fills `out` from the kernel's CSPRNG (getrandom); a failure of the source is fatal.
void fill_random(std::span<std::uint8_t> out);

/// One random unsigned 32-bit number from the same source.
std::uint32_t random_u32();

/// A byte source with getrandom's contract: the count read (possibly short), or -1 with errno.
using RandomSource = long (*)(std::uint8_t* buffer, std::size_t length);

/// fill_random over `source`: short reads and EINTR are retried; any other failure (or a read
/// of nothing) writes the reason to stderr and aborts.
void fill_random_from(std::span<std::uint8_t> out, RandomSource source);

}  // namespace zephrune::util
