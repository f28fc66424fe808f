// Glob patterns: the first field is the pattern, the second the text. A compiled pattern matches
// without failing; "*" matches everything, and a text with no special character, taken as a
// pattern, matches itself.
#include "fuzz_check.h"
#include "util/glob.h"

using namespace zephrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::fields(fuzz::as_text(data, size));
  const std::string_view text = parts.size() > 1 ? parts[1] : parts[0];
  if (auto pattern = util::GlobPattern::compile(parts[0])) (void)pattern->matches(text);
  auto any = util::GlobPattern::compile("*");
  fuzz::check(any.ok() && any->matches(text), "\"*\" matches every text");
  if (text.find_first_of("*?[") == std::string_view::npos) {
    auto literal = util::GlobPattern::compile(text);
    fuzz::check(literal.ok() && literal->matches(text), "a plain text matches itself");
  }
  return 0;
}
