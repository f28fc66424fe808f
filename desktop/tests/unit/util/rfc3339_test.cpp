// RFC 3339 date-times: reading with exact reasons, and writing the publication date.
#include "util/rfc3339.h"

#include <gtest/gtest.h>

#include <string>

namespace zephrune::util {
namespace {

// One input text and the exact value it must read as.
struct ReadCase {
  std::string text;
  DateTime expected;
};

TEST(Rfc3339, ReadsDateTimesWithFractionAndOffset) {
  // The fields are year, month, day, hour, minute, second, nanosecond and offset in seconds.
  // Lowercase `t` and `z` are accepted, and `-00:00` reads as a zero offset. Digits past the ninth
  // are dropped, not rounded: `.1234567899` gives 123456789. A leap second is valid only at
  // 23:59:60 UTC, so 15:59:60 at -08:00 passes.
  const ReadCase cases[] = {
      {"2024-05-06T07:08:09Z", {2024, 5, 6, 7, 8, 9, 0, 0}},
      {"1985-04-12T23:20:50.52Z", {1985, 4, 12, 23, 20, 50, 520'000'000, 0}},
      {"1996-12-19T16:39:57-08:00", {1996, 12, 19, 16, 39, 57, 0, -8 * 3600}},
      {"2024-05-06t07:08:09.500+02:00", {2024, 5, 6, 7, 8, 9, 500'000'000, 2 * 3600}},
      {"2024-02-29T00:00:00.000000001z", {2024, 2, 29, 0, 0, 0, 1, 0}},
      {"2000-01-01T00:00:00.1234567899Z", {2000, 1, 1, 0, 0, 0, 123'456'789, 0}},  // past nanoseconds: dropped
      {"0000-01-01T00:00:00+23:59", {0, 1, 1, 0, 0, 0, 0, 23 * 3600 + 59 * 60}},
      {"2024-01-01T00:00:00-00:00", {2024, 1, 1, 0, 0, 0, 0, 0}},
      // Leap seconds, which fall on 23:59:60 UTC only.
      {"1990-12-31T23:59:60Z", {1990, 12, 31, 23, 59, 60, 0, 0}},
      {"1990-12-31T15:59:60-08:00", {1990, 12, 31, 15, 59, 60, 0, -8 * 3600}},
  };
  for (const ReadCase& test : cases) {
    const auto parsed = parse_rfc3339(test.text);
    // ASSERT stops at a text that fails, printing the reader's reason.
    ASSERT_TRUE(parsed) << test.text << ": " << parsed.message();
    EXPECT_EQ(*parsed, test.expected) << test.text;
  }
}

TEST(Rfc3339, RefusesMalformedOrOutOfRangeTextsNamingTheComponent) {
  const std::string literal = "a character literal was not valid";
  // Each failure names the first component that breaks. The year needs four digits and the month
  // two. The day is checked against its month and leap years, so 2024-02-29 is valid but
  // 2023-02-29 is not. A leap second at 12:59 UTC fails as a bad second. A missing offset fails at
  // the offset hour. A wrong separator character gives the literal text, and extra characters give
  // the trailing text.
  const std::pair<std::string, std::string> cases[] = {
      {"24-01-01T00:00:00Z", "the 'year' component could not be parsed"},
      {"2024-13-01T00:00:00Z", "the 'month' component could not be parsed"},
      {"2024-00-01T00:00:00Z", "the 'month' component could not be parsed"},
      {"2024-1-01T00:00:00Z", "the 'month' component could not be parsed"},
      {"2024-02-30T00:00:00Z", "the 'day' component could not be parsed"},
      {"2023-02-29T00:00:00Z", "the 'day' component could not be parsed"},
      {"2024-04-31T00:00:00Z", "the 'day' component could not be parsed"},
      {"2024-01-01 00:00:00Z", "the 'separator' component could not be parsed"},
      {"2024-01-01", "the 'separator' component could not be parsed"},
      {"2024-01-01T24:00:00Z", "the 'hour' component could not be parsed"},
      {"2024-01-01T00:60:00Z", "the 'minute' component could not be parsed"},
      {"2024-01-01T00:00:61Z", "the 'second' component could not be parsed"},
      {"2024-06-30T12:59:60Z", "the 'second' component could not be parsed"},
      {"2024-01-01T00:00:00.Z", "the 'subsecond' component could not be parsed"},
      {"2024-01-01T00:00:00", "the 'offset hour' component could not be parsed"},
      {"2024-01-01T00:00:00+2:00", "the 'offset hour' component could not be parsed"},
      {"2024-01-01T00:00:00+24:00", "the 'offset hour' component could not be parsed"},
      {"2024-01-01T00:00:00+02:60", "the 'offset minute' component could not be parsed"},
      {"2024/01/01T00:00:00Z", literal},
      {"2024-01-01T00.00:00Z", literal},
      {"2024-01-01T00:00:00+0200", literal},
      {"2024-01-01T00:00:00Z ", "unexpected trailing characters; the end of input was expected"},
      {"2024-01-01T00:00:00+02:00:00", "unexpected trailing characters; the end of input was expected"},
  };
  for (const auto& [text, reason] : cases) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.message(), reason) << text;
  }
}

TEST(Rfc3339, WritesTheShortestFractionAndTheOffset) {
  // The written fraction drops trailing zeros and disappears when zero. A zero offset is always
  // written `Z`, even when read as `-00:00`, and `T` and `Z` come out uppercase.
  const std::pair<std::string, std::string> cases[] = {
      {"2024-05-06T07:08:09.500+02:00", "2024-05-06T07:08:09.5+02:00"},
      {"2024-05-06T07:08:09.000Z", "2024-05-06T07:08:09Z"},
      {"2024-05-06T07:08:09.120000000-00:00", "2024-05-06T07:08:09.12Z"},
      {"2024-05-06T07:08:09.000000001-00:30", "2024-05-06T07:08:09.000000001-00:30"},
      {"1996-12-19T16:39:57-08:00", "1996-12-19T16:39:57-08:00"},
      {"0000-01-01t00:00:00z", "0000-01-01T00:00:00Z"},
  };
  for (const auto& [text, written] : cases) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.message();
    EXPECT_EQ(format_rfc3339(*parsed).value(), written) << text;
  }
}

TEST(Rfc3339, RefusesToWriteWhatTheTextCannotHold) {
  // +23:59, the largest offset the reader takes, is written unchanged.
  const DateTime good{2024, 5, 6, 7, 8, 9, 0, 23 * 3600 + 59 * 60};
  EXPECT_EQ(format_rfc3339(good).value(), "2024-05-06T07:08:09+23:59");

  // Each refused case copies `good` and changes one field before writing.
  auto with = [&good](auto change) {
    DateTime value = good;
    change(value);
    return format_rfc3339(value);
  };
  // The writer refuses years outside 0–9999 and offsets of a full day or more. It also refuses
  // offsets that are not whole minutes (3630 seconds), month 13 and a full second of nanoseconds.
  // A second of 60 at 07:08 local with +23:59 is not 23:59 UTC, so it is refused as well.
  const Result<std::string> refused[] = {
      with([](DateTime& v) { v.year = 10000; }),
      with([](DateTime& v) { v.year = -1; }),
      with([](DateTime& v) { v.offset_seconds = 24 * 3600; }),
      with([](DateTime& v) { v.offset_seconds = -24 * 3600; }),
      with([](DateTime& v) { v.offset_seconds = 3600 + 30; }),
      with([](DateTime& v) { v.month = 13; }),
      with([](DateTime& v) { v.nanosecond = 1'000'000'000; }),
      // A leap second anywhere but 23:59 UTC is a text the reader refuses.
      with([](DateTime& v) { v.second = 60; }),
  };
  for (const auto& result : refused) {
    ASSERT_FALSE(result) << result.value();
    // Every refusal shares one text, with no component named.
    EXPECT_EQ(result.message(), "Failed to format date");
  }
}

TEST(Rfc3339, LeapSecondsRoundTripExactlyWhereTheReaderTakesThem) {
  // Every minute of a day and a spread of offsets: the writer writes a leap second exactly when
  // the reader reads it back, as the same value.
  for (const std::int32_t offset : {0, -8 * 3600, 5 * 3600 + 30 * 60, 23 * 3600 + 59 * 60, -(23 * 3600 + 59 * 60)}) {
    int written_count = 0;
    for (int minute_of_day = 0; minute_of_day < 24 * 60; ++minute_of_day) {
      // The last day of 2016 at second 60, with a quarter-second fraction, so the fraction
      // round-trips too.
      const DateTime value{2016, 12, 31, minute_of_day / 60, minute_of_day % 60, 60, 250'000'000, offset};
      const auto written = format_rfc3339(value);
      // Minutes the writer refuses are skipped. Only written texts must read back equal.
      if (!written) continue;
      ++written_count;
      const auto read = parse_rfc3339(*written);
      ASSERT_TRUE(read) << *written << ": " << read.message();
      EXPECT_EQ(*read, value) << *written;
    }
    // For each offset, exactly one local minute maps to 23:59 UTC. At -08:00, for example, that
    // minute is 15:59.
    EXPECT_EQ(written_count, 1) << "offset " << offset;
  }
}

}  // namespace
}  // namespace zephrune::util
