// Measurements: clamped durations, closed texts, buckets at their edges, the stopwatch and event times.
#include "Models/Measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ModelTestValues.h"
#include "Models/EventEnumerations.h"

namespace beaconry {
namespace {

using test::infinity;
using test::nan;

using namespace std::chrono_literals;

// Raw numbers, texts and times go into the measuring helpers, and each result is compared with the
// plain value it should equal. Most tests are tables whose rows sit on or just beside a limit, so
// a shifted limit or a swapped comparison fails on a named row. The timer test moves a manual
// clock by hand, which makes its exact readings possible without waiting. The tests share no state
// and can run in any order.
TEST(Measurements, DurationsAreWholeMillisecondsWithinOneDay) {
  struct Case {
    double ms;
    std::int64_t expected;
  };
  // Fractions round to the nearest whole number with halves going up, so 12.5 gives 13 and 12.4
  // gives 12. The result stays between 0 and 86'400'000, the milliseconds of one day. Infinity
  // gives 0 like NaN, while the huge but finite 1e300 gives the full day, so the finite check must
  // come before the clamp.
  const Case fromDouble[] = {
      {12.5, 13},
      {12.4, 12},
      {0.5, 1},
      {-0.4, 0},
      {-2.5, 0},
      {-1, 0},
      {86'400'000.4, 86'400'000},
      {86'400'001, 86'400'000},
      {1e300, 86'400'000},
      {nan, 0},
      {infinity, 0},
      {-infinity, 0},
  };
  for (const auto& c : fromDouble) {
    EXPECT_EQ(BeaconryValue::duration(c.ms), BeaconryValue(c.expected)) << c.ms;
  }
  // The integer path has the same two limits. The smallest 64-bit value is included because
  // negating it would overflow.
  const std::pair<std::int64_t, std::int64_t> fromInteger[] = {
      {-1, 0},
      {0, 0},
      {86'400'000, 86'400'000},
      {86'400'001, 86'400'000},
      {std::numeric_limits<std::int64_t>::min(), 0},
  };
  for (const auto& [ms, expected] : fromInteger) {
    EXPECT_EQ(BeaconryValue::duration(ms), BeaconryValue(expected)) << ms;
  }
  // Other integer types are integers too, never rounded through a double; an unsigned value past the
  // signed range is long, not negative.
  EXPECT_EQ(BeaconryValue::duration(7), BeaconryValue(7));
  // Converted to a signed 64-bit integer, this value would become -1 and clamp to 0. The expected
  // full day shows that the upper limit is applied before the sign can be lost.
  EXPECT_EQ(BeaconryValue::duration(std::numeric_limits<std::uint64_t>::max()), BeaconryValue(86'400'000));
}

TEST(Measurements, TimerCountsOnTheContinuousClockAndStopsAtOneDay) {
  ManualClock clock(Date{}, 5s);
  // The timer takes its start from the continuous reading, 5s here, and not from the wall time.
  const BeaconryTimer timer(clock);
  EXPECT_EQ(timer.start(), 5s);
  EXPECT_EQ(timer.elapsedMs(), 0);
  clock.advance(1999us);
  // Elapsed time is cut down to whole milliseconds, not rounded: 1.999 ms reads 1, where a rounded
  // duration would read 2.
  EXPECT_EQ(timer.elapsedMs(), 1);
  // Setting the wall clock back does not touch a running timer.
  clock.setNow(Date{} - 1h);
  EXPECT_EQ(timer.elapsedMs(), 1);
  // The total is now 1.999 ms plus 86'399'998 ms, which is 86'399'999.999 ms. That is one
  // microsecond short of the day and must still read below the cap.
  clock.advance(86'399s + 998ms);
  EXPECT_EQ(timer.elapsedMs(), 86'399'999);
  clock.advance(48h);
  EXPECT_EQ(timer.elapsedMs(), 86'400'000);

  // A timer built without a clock runs on real time, so its reading can be checked against a range
  // but not against an exact number.
  const BeaconryTimer real;
  EXPECT_GE(real.elapsedMs(), 0);
  EXPECT_LT(real.elapsedMs(), 86'400'000);
}

TEST(Measurements, CountsAreClampedBelowAtZeroAndAboveAtTheirMaximum) {
  EXPECT_EQ(BeaconryValue::count(-4, 10), BeaconryValue(0));
  EXPECT_EQ(BeaconryValue::count(7, 10), BeaconryValue(7));
  EXPECT_EQ(BeaconryValue::count(11, 10), BeaconryValue(10));
  // A maximum below zero wins over the floor at zero. Raising 3 to at least 0 and then lowering it
  // to at most -2 gives -2; the opposite order would give 0. std::clamp is no substitute, because
  // it is undefined when the low limit is above the high one.
  EXPECT_EQ(BeaconryValue::count(3, -2), BeaconryValue(-2));
}

TEST(Measurements, TokensKeepOnlyWholeClosedTexts) {
  const std::string longest(64, 'a');
  // The limit is 64 characters, and a longer text is replaced as a whole, not shortened. The rows
  // ending in a line break guard against a match that stops before the end of the text.
  const std::pair<std::string, std::string> cases[] = {
      {"h264_main-4.1", "h264_main-4.1"},
      {longest, longest},
      {longest + "a", "other"},
      {"Hevc", "other"},
      {"two words", "other"},
      {"a/b", "other"},
      {"", "other"},
      {"abc\n", "other"},
      {"abc\r\n", "other"},
      {"\nabc", "other"},
      {"caf\xC3\xA9", "other"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(BeaconryValue::token(text), BeaconryValue(expected)) << text;
}

TEST(Measurements, ClosedTextsMatchExactlyOrFallBack) {
  const std::set<std::string> formats{"gif", "mp4", "webp"};
  // The comparison respects case and trims nothing, so "MP4" and "mp4 " both fall back.
  EXPECT_EQ(BeaconryValue::closed("mp4", formats, "other"), BeaconryValue("mp4"));
  EXPECT_EQ(BeaconryValue::closed("MP4", formats, "other"), BeaconryValue("other"));
  EXPECT_EQ(BeaconryValue::closed("mp4 ", formats, "other"), BeaconryValue("other"));
  // The fallback is not itself checked against the set.
  EXPECT_EQ(BeaconryValue::closed("apng", {"gif", "png"}, "Not Listed"), BeaconryValue("Not Listed"));
  EXPECT_EQ(BeaconryValue::closed("png", std::vector<std::string_view>{"gif", "png"}, "x"),
            BeaconryValue("png"));
  // An enumeration value needs neither a set nor a fallback, since it is written as its own raw
  // text.
  EXPECT_EQ(BeaconryValue::closed(EventOutcome::invalidInput), BeaconryValue("invalid_input"));
}

TEST(Measurements, BucketTablesAtTheirEdges) {
  struct Case {
    BeaconryValue actual;
    const char* expected;
  };
  // A value equal to an edge belongs to the higher bucket: 1'048'575 bytes is "under_1mb" and
  // 1'048'576 is "1mb_10mb". Negative input lands in the first bucket. Positive infinity does so
  // too, as NaN does, and not in "over_3h".
  const Case cases[] = {
      {Buckets::count(-3), "0"},
      {Buckets::count(0), "0"},
      {Buckets::count(1), "1"},
      {Buckets::count(2), "2_5"},
      {Buckets::count(5), "2_5"},
      {Buckets::count(6), "6_10"},
      {Buckets::count(10), "6_10"},
      {Buckets::count(11), "11_25"},
      {Buckets::count(26), "26_100"},
      {Buckets::count(100), "26_100"},
      {Buckets::count(101), "over_100"},
      {Buckets::bytes(-1), "under_1mb"},
      {Buckets::bytes(1'048'575), "under_1mb"},
      {Buckets::bytes(1'048'576), "1mb_10mb"},
      {Buckets::bytes(10'485'760), "10mb_100mb"},
      {Buckets::bytes(104'857'600), "100mb_1gb"},
      {Buckets::bytes(1'073'741'823), "100mb_1gb"},
      {Buckets::bytes(1'073'741'824), "1gb_10gb"},
      {Buckets::bytes(10'737'418'239), "1gb_10gb"},
      {Buckets::bytes(10'737'418'240), "over_10gb"},
      {Buckets::bytes(std::numeric_limits<std::int64_t>::max()), "over_10gb"},
      {Buckets::mediaSeconds(9.99), "under_10s"},
      {Buckets::mediaSeconds(10), "10s_60s"},
      {Buckets::mediaSeconds(60), "1m_5m"},
      {Buckets::mediaSeconds(299.9), "1m_5m"},
      {Buckets::mediaSeconds(300), "5m_15m"},
      {Buckets::mediaSeconds(900), "15m_60m"},
      {Buckets::mediaSeconds(3'600), "1h_3h"},
      {Buckets::mediaSeconds(10'799.9), "1h_3h"},
      {Buckets::mediaSeconds(10'800), "over_3h"},
      {Buckets::mediaSeconds(nan), "under_10s"},
      {Buckets::mediaSeconds(infinity), "under_10s"},
      {Buckets::mediaSeconds(-infinity), "under_10s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, BeaconryValue(c.expected)) << c.expected;
}

TEST(Measurements, MismatchedBucketTablesGiveTheLastLabelWithoutReadingPastIt) {
  // Three edges split the numbers into four ranges and so need four labels. With two or five
  // labels the table does not fit, and the last label is given whatever the value is: 0 would be
  // in the first range, yet gives "b" or "e".
  const std::vector<double> edges{1, 2, 3};
  const std::vector<std::string_view> tooFew{"a", "b"};
  const std::vector<std::string_view> tooMany{"a", "b", "c", "d", "e"};
  EXPECT_EQ(BeaconryValue::bucket(0, edges, tooFew), BeaconryValue("b"));
  EXPECT_EQ(BeaconryValue::bucket(2.5, edges, tooFew), BeaconryValue("b"));
  EXPECT_EQ(BeaconryValue::bucket(nan, edges, tooFew), BeaconryValue("b"));
  EXPECT_EQ(BeaconryValue::bucket(0, edges, tooMany), BeaconryValue("e"));
  EXPECT_EQ(BeaconryValue::bucket(0, edges, {}), BeaconryValue(""));
  // Edges are taken in the order given, not sorted.
  const std::vector<double> descending{5, 1};
  const std::vector<std::string_view> labels{"low", "mid", "high"};
  // The search stops at the first edge above the value. 3 is below 5, so it gets "low" although it
  // is past the later edge 1; counting the edges passed would give "mid". 7 passes both edges and
  // gets "high".
  EXPECT_EQ(BeaconryValue::bucket(3, descending, labels), BeaconryValue("low"));
  EXPECT_EQ(BeaconryValue::bucket(7, descending, labels), BeaconryValue("high"));
  // No edges and one label is a matching table, with a single range for every number.
  EXPECT_EQ(BeaconryValue::bucket(7, {}, std::vector<std::string_view>{"only"}), BeaconryValue("only"));
}

TEST(Measurements, EventTimesWithinSevenDaysBackAndFiveMinutesAheadAreAccepted) {
  // A fixed moment, 56 times 365 days after the clock's epoch, keeps the table independent of the
  // day the test runs.
  const Date now = Date{} + std::chrono::hours(24 * 365 * 56);
  struct Case {
    std::chrono::nanoseconds offset;
    std::optional<Date> expected;
  };
  // Both limits are inclusive, and the two sides end differently. One nanosecond beyond seven days
  // back gives no time at all, while one nanosecond beyond five minutes ahead gives now in place
  // of the time passed in.
  const Case cases[] = {
      {-8 * 24h, std::nullopt},
      {-7 * 24h - 1ns, std::nullopt},
      {-7 * 24h, now - 7 * 24h},
      {-6 * 24h, now - 6 * 24h},
      {0ns, now},
      {4min, now + 4min},
      {300s, now + 300s},
      {300s + 1ns, now},
      {10min, now},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EventTime::accepted(now + c.offset, now), c.expected) << c.offset.count() << " ns";
  }
}

}  // namespace
}  // namespace beaconry
