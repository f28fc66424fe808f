// Z85: text that decodes encodes back to itself, and bytes in groups of four come back whole.
#include "fuzz_check.h"
#include "util/z85.h"

using zephrune::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephrune::util;
  const std::string_view text = zephrune::fuzz::as_text(data, size);
  if (auto bytes = z85_decode(text)) {
    auto encoded = z85_encode(*bytes);
    check(encoded.has_value() && *encoded == text, "decoded text encodes back to itself");
  }
  const std::span<const std::uint8_t> whole(data, size - size % 4);
  auto encoded = z85_encode(whole);
  check(encoded.has_value(), "groups of four bytes encode");
  auto back = z85_decode(*encoded);
  check(back.has_value() && *back == std::vector<std::uint8_t>(whole.begin(), whole.end()),
        "encoded bytes decode back");
  return 0;
}
