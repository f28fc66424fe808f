// RFC 3339: every text the reader accepts writes back to a text that reads as the same value,
// and every value the writer accepts reads back as itself (the writer and the reader agree).
#include <cstring>

#include "fuzz_check.h"
#include "util/rfc3339.h"

using zephrune::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephrune::util;
  if (auto read = parse_rfc3339(zephrune::fuzz::as_text(data, size))) {
    auto written = format_rfc3339(*read);
    check(written.ok(), "a value that was read can be written");
    auto again = parse_rfc3339(*written);
    check(again.ok() && *again == *read, "the written text reads as the same value");
  }
  // The same bytes taken as the fields of a value.
  std::int32_t fields[8] = {};
  std::memcpy(fields, data, std::min(size, sizeof fields));
  DateTime value;
  value.year = fields[0] % 10'001;
  value.month = fields[1] % 14;
  value.day = fields[2] % 33;
  value.hour = fields[3] % 25;
  value.minute = fields[4] % 61;
  value.second = fields[5] % 62;
  value.nanosecond = static_cast<std::uint32_t>(fields[6]) % 1'000'000'001u;
  value.offset_seconds = fields[7] % 90'000;
  if (auto written = format_rfc3339(value)) {
    auto read = parse_rfc3339(*written);
    check(read.ok(), "every text the writer writes reads");
    check(*read == value, "the text reads as the value that was written");
  }
  return 0;
}
