// The release document as the check reads it: bounded JSON, then the document, the package
// choice, and its date written back in RFC 3339 form that reads as the same date.
#include "fuzz_check.h"
#include "updater/release.h"
#include "util/json_reader.h"

using zephrune::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephrune;
  auto value = util::read_json<nlohmann::json>(fuzz::as_text(data, size), {std::size_t{4} << 20});
  if (!value) return 0;
  auto release = updater::read_release_document(*value);
  if (!release) return 0;
  (void)updater::select_package(*release, std::nullopt, updater::platform_keys(std::nullopt, "linux", "x86_64", "deb"));
  (void)updater::is_offered(release->version, util::Version{0, 2, 0, {}, {}}, false);
  if (release->pub_date) {
    auto written = util::format_rfc3339(*release->pub_date);
    if (written) {
      auto read = util::parse_rfc3339(*written);
      check(read.ok() && *read == *release->pub_date, "a written publication date reads back as itself");
    }
  }
  return 0;
}
