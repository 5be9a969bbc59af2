// ISO 8601: the writer's millisecond form and the reader's strict grammar.
#include "Support/Iso8601.h"

#include <gtest/gtest.h>

namespace beaconry {
namespace {

using namespace std::chrono;

// Checks the conversion between dates and text in each direction and then as a round trip.
// Expected dates are built from calendar fields with the standard library, so they do not depend
// on the code under test. The writer keeps three fraction digits while the reader takes up to
// nine, so only milliseconds survive the round trip.
Date at(int y, unsigned mo, unsigned d, int h, int mi, int s, nanoseconds fraction = {}) {
  return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + fraction};
}

TEST(Iso8601, WritesMillisecondsInUtcCutDownNotRounded) {
  EXPECT_EQ(formatIso8601(at(2026, 3, 7, 9, 5, 1)), "2026-03-07T09:05:01.000Z");
  // Rounding up would carry through every field and give the first moment of 2027.
  EXPECT_EQ(formatIso8601(at(2026, 12, 31, 23, 59, 59, nanoseconds{999'999'999})),
            "2026-12-31T23:59:59.999Z");
  // This date lies 750 ms before the epoch. Seconds must be rounded down to -1, leaving 250 ms;
  // cutting towards zero would leave a negative fraction.
  EXPECT_EQ(formatIso8601(at(1969, 12, 31, 23, 59, 59, milliseconds{250})), "1969-12-31T23:59:59.250Z");
  EXPECT_EQ(formatIso8601(Date{}), "1970-01-01T00:00:00.000Z");
}

TEST(Iso8601, ReaderTable) {
  struct Case {
    const char* text;
    std::optional<Date> expected;
  };
  const Date base = at(2026, 3, 7, 9, 5, 1);
  // An offset is subtracted to reach UTC: 10:05:01+01:00 and 04:35:01-04:30 both give 09:05:01.
  // The refused rows cover form, such as a missing digit or stray space, and values, such as 29
  // February in a common year.
  const Case cases[] = {
      {"2026-03-07T09:05:01Z", base},
      {"2026-03-07T09:05:01.5Z", base + milliseconds{500}},
      {"2026-03-07T09:05:01.123Z", base + milliseconds{123}},
      {"2026-03-07T09:05:01.123456789Z", base + nanoseconds{123456789}},
      {"2026-03-07T10:05:01+01:00", base},
      {"2026-03-07T04:35:01-04:30", base},
      {"2026-03-07T09:05:01+00:00", base},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
      {"2026-03-07T09:05:01.1234567890Z", std::nullopt},  // ten fraction digits
      {"2026-03-07T09:05:01.Z", std::nullopt},
      {"2026-03-07T09:05:01", std::nullopt},  // no zone
      {"2026-03-07t09:05:01Z", std::nullopt},
      {"2026-03-07T09:05:01z", std::nullopt},
      {"2026-03-07 09:05:01Z", std::nullopt},
      {"2026-03-07T09:05Z", std::nullopt},
      {"2026-3-07T09:05:01Z", std::nullopt},
      {"2026-03-07T09:05:01+0100", std::nullopt},
      {"2026-03-07T09:05:01+01", std::nullopt},
      {"2026-03-07T09:05:01Z ", std::nullopt},
      {" 2026-03-07T09:05:01Z", std::nullopt},
      {"2026-03-07T09:05:01Z\n", std::nullopt},
      {"2026-03-07", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-00-01T00:00:00Z", std::nullopt},
      {"2026-04-31T00:00:00Z", std::nullopt},
      {"2026-03-07T24:00:00Z", std::nullopt},
      {"2026-03-07T09:60:00Z", std::nullopt},
      {"2026-03-07T09:05:60Z", std::nullopt},
      {"2026-03-07T09:05:01+24:00", std::nullopt},
      {"9999-12-31T23:59:59Z", std::nullopt},  // beyond what the nanosecond clock holds
      {"0001-01-01T00:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIso8601(c.text), c.expected) << c.text;
}

TEST(Iso8601, WrittenTextReadsBackToTheMillisecond) {
  // Of the 678'901'234 ns, the text keeps 678 ms and the rest is lost.
  const Date date = at(2031, 7, 15, 18, 30, 45, nanoseconds{678'901'234});
  EXPECT_EQ(parseIso8601(formatIso8601(date)), at(2031, 7, 15, 18, 30, 45, milliseconds{678}));
}

}  // namespace
}  // namespace beaconry
