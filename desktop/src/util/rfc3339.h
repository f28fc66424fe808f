// RFC 3339 date-times with their offset: reading, and writing in the shortest exact form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zephrune::util {

/// A date and time of day as written, with its offset from UTC.
struct DateTime {
  int year = 1970;
  int month = 1;                    // 1..12
  int day = 1;                      // 1..days in the month
  int hour = 0;                     // 0..23
  int minute = 0;                   // 0..59
  int second = 0;                   // 0..59, or 60 for a leap second at 23:59 UTC
  std::uint32_t nanosecond = 0;     // 0..999999999
  std::int32_t offset_seconds = 0;  // east of UTC

  bool operator==(const DateTime&) const = default;
};

/// Reads "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)" ("t" and "z" allowed; digits past the ninth of the
/// fraction are dropped). Failures: "the '<component>' component could not be parsed" (year, month, day,
/// hour, minute, second, subsecond, offset hour, offset minute, separator), also for a value out of range,
/// "a character literal was not valid", "unexpected trailing characters; the end of input was expected".
Result<DateTime> parse_rfc3339(std::string_view text);

/// Writes YYYY-MM-DDTHH:MM:SS, the fraction without trailing zeros (none when zero), then "Z" for a zero
/// offset or ±HH:MM. Fails with "Failed to format date" for a year outside 0..9999, an offset of 24 hours
/// or more or with seconds, any field out of its range, or a leap second anywhere but at 23:59 UTC: what
/// it writes, parse_rfc3339 reads back as the same value.
Result<std::string> format_rfc3339(const DateTime& value);

}  // namespace zephrune::util
