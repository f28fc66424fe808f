// Semantic versions: a parsed version writes back to a text that parses to the same version, and
// the orderings agree with equality.
#include <compare>

#include "fuzz_check.h"
#include "util/semver.h"

using zephrune::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephrune::util;
  const auto parts = zephrune::fuzz::fields(zephrune::fuzz::as_text(data, size));
  std::vector<Version> versions;
  for (const std::string_view part : parts) {
    // Each field is tried with both parsers, and every success is kept, so a text both accept adds
    // the same version twice.
    for (auto parse : {&parse_version, &parse_release_version}) {
      auto version = parse(part);
      if (!version) continue;
      // Both parsers' results are re-read with parse_version, so whatever either accepts must
      // write a text parse_version reads.
      auto again = parse_version(version->to_string());
      check(again.ok() && *again == *version, "a written version parses to itself");
      check(compare_precedence(*version, *again) == std::strong_ordering::equal, "a version has its own precedence");
      check(!differs(*version, *again), "a version does not differ from itself");
      versions.push_back(std::move(*version));
    }
  }
  // Only the first two kept versions are compared: equal both ways, or of opposite sign.
  if (versions.size() >= 2) {
    const auto forward = compare_for_update(versions[0], versions[1]);
    const auto backward = compare_for_update(versions[1], versions[0]);
    check(forward == 0 ? backward == 0 : (forward < 0) == (backward > 0), "the update ordering is antisymmetric");
  }
  return 0;
}
