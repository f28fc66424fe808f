// The updater's settings section, read from text the way any outside JSON is read.
#include "fuzz_check.h"
#include "updater/settings.h"
#include "util/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephrune;
  auto section = util::read_json<nlohmann::ordered_json>(fuzz::as_text(data, size), {1 << 20});
  if (!section) return 0;
  auto settings = updater::parse_updater_settings(*section);
  if (settings) {
    for (const auto& endpoint : settings->endpoints) {
      fuzz::check(endpoint.scheme() == "https" || settings->dangerous_insecure_transport_protocol,
                  "a feed address is HTTPS unless insecure transport was allowed");
    }
  }
  return 0;
}
