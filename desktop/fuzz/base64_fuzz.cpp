// Strict base64: only canonical text decodes, so decoding then encoding gives the text back, and
// encoding then decoding gives the bytes back.
#include "fuzz_check.h"
#include "util/base64.h"

using zephrune::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephrune::util;
  const std::string_view text = zephrune::fuzz::as_text(data, size);
  if (auto bytes = base64_decode(text)) check(base64_encode(*bytes) == text, "decoded text encodes back to itself");
  auto back = base64_decode(base64_encode(std::span(data, size)));
  check(back.ok() && *back == std::vector<std::uint8_t>(data, data + size), "encoded bytes decode back to themselves");
  return 0;
}
