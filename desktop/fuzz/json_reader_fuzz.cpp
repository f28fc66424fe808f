// The bounded JSON reader: it never fails but with its texts, and what it reads writes back to
// a text that reads as the same value.
#include "fuzz_check.h"
#include "util/json_reader.h"

using zephrune::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = zephrune::fuzz::as_text(data, size);
  const zephrune::util::JsonLimits limits{1 << 20, 16};
  auto value = zephrune::util::read_json<nlohmann::ordered_json>(text, limits);
  if (!value) {
    const std::string& message = value.message();
    check(message.starts_with("the JSON text is not valid: ") ||
              message.starts_with("the JSON text nests deeper than ") ||
              message.starts_with("the JSON text is larger than "),
          "a refusal has one of the reader's texts");
    return 0;
  }
  // The reader refuses strings that are not UTF-8, so writing cannot throw.
  const std::string written = value->dump();
  auto again = zephrune::util::read_json<nlohmann::ordered_json>(written, {written.size(), limits.max_depth});
  check(again.ok(), "what was read writes back to a readable text");
  check(*again == *value, "the written text reads as the same value");
  return 0;
}
