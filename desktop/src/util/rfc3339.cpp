// RFC 3339 date-time reading and writing.
#include "util/rfc3339.h"

#include <cstdio>
#include <cstdlib>

namespace zephrune::util {

namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;

// The Gregorian rule: 2024 and 2000 are leap years, but 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Expects a month from 1 to 12, because it indexes the table by month - 1. Both callers check the
// month before they call it.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

std::string component_failure(std::string_view component) {
  return "the '" + std::string(component) + "' component could not be parsed";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Reader {
 public:
  explicit Reader(std::string_view text) : m_rest(text) {}

  // Exactly `count` digits, within [low, high].
  Result<int> digits(int count, int low, int high, std::string_view component) {
    // Takes exactly `count` digits, so "7" fails as a two-digit month where "07" passes. The range
    // is checked only after every digit is read. Nothing is consumed on any failure.
    if (m_rest.size() < static_cast<std::size_t>(count)) return Error{component_failure(component)};
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (!is_digit(m_rest[i])) return Error{component_failure(component)};
      value = value * 10 + (m_rest[i] - '0');
    }
    if (value < low || value > high) return Error{component_failure(component)};
    m_rest.remove_prefix(count);
    return value;
  }

  Status literal(char expected) {
    if (m_rest.empty() || m_rest.front() != expected) return Error{"a character literal was not valid"};
    m_rest.remove_prefix(1);
    return ok_status();
  }

  // Accepts either of two characters. Callers that accept only one pass it twice.
  bool take_if(char a, char b) {
    if (m_rest.empty() || (m_rest.front() != a && m_rest.front() != b)) return false;
    m_rest.remove_prefix(1);
    return true;
  }

  // Returns a reference, so a caller's remove_prefix advances this reader; the fraction loop
  // relies on that.
  std::string_view& rest() { return m_rest; }

 private:
  std::string_view m_rest;
};

// A leap second is only ever inserted as the last second of a UTC day.
bool is_last_minute_of_utc_day(int hour, int minute, std::int32_t offset_seconds) {
  const int local_minutes = hour * 60 + minute;
  // C++ `%` keeps the sign of the dividend, so the value is wrapped twice to stay in 0..1439.
  // Example: 00:59 at +01:00 gives 59 - 60 = -1, which becomes 1439, that is 23:59 UTC.
  const int utc_minutes = ((local_minutes - offset_seconds / 60) % (24 * 60) + 24 * 60) % (24 * 60);
  return utc_minutes == 23 * 60 + 59;
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  DateTime out;

  // The day's upper bound needs the year and month read first, so "2023-02-29" fails on "day".
  auto year = in.digits(4, 0, 9999, "year");
  if (!year) return year.error();
  if (auto dash = in.literal('-'); !dash) return dash.error();
  auto month = in.digits(2, 1, 12, "month");
  if (!month) return month.error();
  if (auto dash = in.literal('-'); !dash) return dash.error();
  auto day = in.digits(2, 1, days_in_month(*year, *month), "day");
  if (!day) return day.error();
  if (!in.take_if('T', 't')) return Error{component_failure("separator")};
  auto hour = in.digits(2, 0, 23, "hour");
  if (!hour) return hour.error();
  if (auto colon = in.literal(':'); !colon) return colon.error();
  auto minute = in.digits(2, 0, 59, "minute");
  if (!minute) return minute.error();
  if (auto colon = in.literal(':'); !colon) return colon.error();
  auto second = in.digits(2, 0, 60, "second");
  if (!second) return second.error();

  // ".5" reads 5 and is then multiplied by ten eight times, giving 500000000 ns. Digits past the
  // ninth still count, so they are consumed.
  if (in.take_if('.', '.')) {
    std::string_view& rest = in.rest();
    std::size_t count = 0;
    std::uint32_t nanos = 0;
    while (count < rest.size() && is_digit(rest[count])) {
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(rest[count] - '0');
      ++count;
    }
    if (count == 0) return Error{component_failure("subsecond")};
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    rest.remove_prefix(count);
    out.nanosecond = nanos;
  }

  // The sign decides the direction: "+05:30" gives 19800 seconds, and "-05:30" gives -19800.
  if (!in.take_if('Z', 'z')) {
    const bool east = in.take_if('+', '+');
    if (!east && !in.take_if('-', '-')) return Error{component_failure("offset hour")};
    auto offset_hour = in.digits(2, 0, 23, "offset hour");
    if (!offset_hour) return offset_hour.error();
    if (auto colon = in.literal(':'); !colon) return colon.error();
    auto offset_minute = in.digits(2, 0, 59, "offset minute");
    if (!offset_minute) return offset_minute.error();
    // "-00:00" (offset unknown) is kept as UTC: the instant is the same.
    const int offset = (*offset_hour * 60 + *offset_minute) * 60;
    out.offset_seconds = east ? offset : -offset;
  }
  if (!in.rest().empty()) return Error{"unexpected trailing characters; the end of input was expected"};

  // This check waits for the offset, because a leap second is judged in UTC. "23:59:60Z" passes;
  // "23:59:60+01:00" is 22:59 UTC and fails.
  if (*second == 60 && !is_last_minute_of_utc_day(*hour, *minute, out.offset_seconds)) {
    return Error{component_failure("second")};
  }

  // `out` receives the fields only after every check has passed.
  out.year = *year;
  out.month = *month;
  out.day = *day;
  out.hour = *hour;
  out.minute = *minute;
  out.second = *second;
  return out;
}

Result<std::string> format_rfc3339(const DateTime& value) {
  const Error failure{"Failed to format date"};
  if (value.year < 0 || value.year > 9999) return failure;
  // An offset of a full day or more cannot be written as HH:MM below 24.
  if (value.offset_seconds <= -kSecondsPerDay || value.offset_seconds >= kSecondsPerDay) return failure;
  // Written offsets hold whole minutes only, so an offset with seconds could not be read back the
  // same.
  if (value.offset_seconds % 60 != 0) return failure;
  // The month is range-checked before days_in_month runs, and short-circuiting keeps its table
  // index valid.
  if (value.month < 1 || value.month > 12 || value.day < 1 || value.day > days_in_month(value.year, value.month) ||
      value.hour < 0 || value.hour > 23 || value.minute < 0 || value.minute > 59 || value.second < 0 ||
      value.second > 60 || value.nanosecond > 999'999'999) {
    return failure;
  }
  // What the reader would refuse is not written either.
  if (value.second == 60 && !is_last_minute_of_utc_day(value.hour, value.minute, value.offset_seconds)) return failure;

  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", value.year, value.month, value.day,
                             value.hour, value.minute, value.second);
  std::string out(buffer, static_cast<std::size_t>(length));
  // 500000000 prints as "500000000" and is trimmed to "5". A nonzero value always keeps at least
  // one digit.
  if (value.nanosecond != 0) {
    length = std::snprintf(buffer, sizeof buffer, "%09u", static_cast<unsigned>(value.nanosecond));
    std::string fraction(buffer, static_cast<std::size_t>(length));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  // A zero offset is always written as "Z", matching how the reader stores both "+00:00" and
  // "-00:00".
  if (value.offset_seconds == 0) return out + "Z";
  // std::abs is safe here: the offset was bounded to under one day above.
  const int minutes = std::abs(value.offset_seconds) / 60;
  length = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", value.offset_seconds < 0 ? '-' : '+', minutes / 60,
                         minutes % 60);
  return out + std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace zephrune::util
