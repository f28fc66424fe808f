// Lossy UTF-8, percent-decoding and log escaping: the lossy text is valid UTF-8 and stays as it
// is when decoded again, and an escaped text holds no control character.
#include <algorithm>

#include "fuzz_check.h"
#include "util/text.h"

using namespace zephrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string lossy = util::utf8_lossy(text);
  fuzz::check(util::utf8_lossy(lossy) == lossy, "lossy UTF-8 is valid UTF-8");
  const std::string decoded = util::percent_decode_utf8_lossy(text);
  fuzz::check(util::utf8_lossy(decoded) == decoded, "a decoded path is valid UTF-8");
  fuzz::check(util::percent_decode(text).size() <= text.size(), "decoding never lengthens a text");
  const std::string escaped = util::escape_for_log(text);
  fuzz::check(std::none_of(escaped.begin(), escaped.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
              "an escaped text holds no control character");
  return 0;
}
