// URL parsing: a parsed URL's serialization parses to the same serialization, with and without
// a base (the input's text before a NUL byte is the base).
#include "fuzz_check.h"
#include "util/url.h"

using zephrune::fuzz::check;
using zephrune::util::parse_url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = zephrune::fuzz::fields(zephrune::fuzz::as_text(data, size));
  const auto base = parts.size() > 1 ? parse_url(parts[0]) : zephrune::Result<zephrune::util::Url>(zephrune::Error{""});
  const auto url = parse_url(parts.back(), base ? &*base : nullptr);
  if (!url) return 0;
  const std::string href = url->href();
  const auto again = parse_url(href);
  check(again.ok(), "a serialized URL parses");
  check(again->href() == href, "a serialized URL serializes to itself");
  return 0;
}
