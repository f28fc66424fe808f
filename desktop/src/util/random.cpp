// The kernel's CSPRNG behind one call that always fills its buffer or ends the process.
#include "util/random.h"
#include "util/text.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zephrune::util {

namespace {

long read_getrandom(std::uint8_t* buffer, std::size_t length) { return ::getrandom(buffer, length, 0); }

[[noreturn]] void random_source_failed(int error) {
  // Keys and ids drawn from here must never fall back to weaker bytes, so the only safe
  // answer to a broken source is to stop.
  if (error == 0) {
    std::fputs("the system's random source returned no bytes\n", stderr);
  } else {
    std::fprintf(stderr, "the system's random source failed: %s\n", os_error_text(error).c_str());
  }
  std::abort();
}

}  // namespace

void fill_random_from(std::span<std::uint8_t> out, RandomSource source) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    errno = 0;
    const long got = source(out.data() + filled, out.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) random_source_failed(errno);
    if (got == 0) random_source_failed(0);
    filled += static_cast<std::size_t>(got);
  }
}

void fill_random(std::span<std::uint8_t> out) { fill_random_from(out, &read_getrandom); }

std::uint32_t random_u32() {
  std::uint8_t bytes[4];
  fill_random(bytes);
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace zephrune::util
