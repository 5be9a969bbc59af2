// Aggregated series, timed operations and the process start time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Analytics/ProcessClock.h"
#include "AnalyticsFixture.h"
#include "Support/JsonRecord.h"

namespace beaconry::test {
namespace {

using namespace std::chrono_literals;

// Read before main: the process started no later than this.
const Date readingAtStartUp =
    std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());

class AggregatesTest : public AnalyticsTest {};

TEST_F(AggregatesTest, ASeriesDrainsIntoOneSummaryEvent) {
  auto analytics = make();
  // NaN and infinity must be left out of the series, so 3, 1 and 2 remain: count 3, sum 6, min 1,
  // max 3.
  for (const double sample : {3.0, 1.0, std::nan(""), 2.0, std::numeric_limits<double>::infinity()}) {
    analytics->aggregate("export.ms", sample, {{"format", "gif"}}, EventCategory::diagnostics);
  }
  // A series that received nothing but NaN must not produce an event, which is why the list of
  // names below holds export.ms alone.
  analytics->aggregate("only.nan", std::nan(""), {}, EventCategory::usage);
  analytics->emitAggregates();
  EXPECT_TRUE(analytics->aggregator().empty());
  const auto events = recorded(*analytics);
  ASSERT_EQ(names(events), std::vector<std::string>{"export.ms"});
  const auto& e = events[0];
  EXPECT_EQ(e.category, EventCategory::diagnostics);
  EXPECT_EQ(*property(e, "count"), BeaconryValue(3));
  // Whole numbers read back from the journal as integers.
  EXPECT_EQ(*property(e, "sum"), BeaconryValue(6));
  EXPECT_EQ(*property(e, "min"), BeaconryValue(1));
  EXPECT_EQ(*property(e, "max"), BeaconryValue(3));
  // The sorted samples are 1, 2, 3. Index 0.5 * 2 = 1 gives 2, and index 0.95 * 2 = 1.9 rounds to
  // 2 and gives 3.
  EXPECT_EQ(*property(e, "p50"), BeaconryValue(2));
  EXPECT_EQ(*property(e, "p95"), BeaconryValue(3));
  EXPECT_EQ(*property(e, "format"), BeaconryValue("gif"));
  EXPECT_EQ(sequence(e), 1);

  // Nothing collected: no event and no sequence number used.
  analytics->emitAggregates();
  // The first summary took sequence number 1, so 2 here shows that the empty emit did not use one
  // up.
  analytics->capture("next", {}, EventCategory::usage);
  EXPECT_EQ(sequence(recorded(*analytics).back()), 2);
}

TEST(AggregatorPercentiles, IndexRoundsHalvesAwayFromZero) {
  struct Case {
    int n;
    double p50;
    double p95;
  };
  // Samples 0 ... n-1, so a value is its index.
  for (const auto& c : {Case{1, 0, 0}, Case{2, 1, 1}, Case{4, 2, 3}, Case{10, 5, 9}, Case{20, 10, 18}}) {
    SCOPED_TRACE(c.n);
    std::vector<double> sorted;
    for (int i = 0; i < c.n; ++i) sorted.push_back(i);
    EXPECT_EQ(Aggregator::percentile(sorted, 0.5), c.p50);
    EXPECT_EQ(Aggregator::percentile(sorted, 0.95), c.p95);
  }
}

TEST(AggregatorSeries, SeriesAreKeyedByEqualPropertiesAndCappedAtTenThousand) {
  Aggregator aggregator;
  // Both maps hold the same entries, inserted in opposite order. Samples 1 and 2 must therefore
  // meet in one series, while another value of "a" or another category opens a new one.
  PropertyMap forward;
  forward.emplace("a", 1);
  forward.emplace("b", "x");
  PropertyMap backward;
  backward.emplace("b", "x");
  backward.emplace("a", 1);
  aggregator.add(1, Aggregator::Key("t", forward, EventCategory::usage));
  aggregator.add(2, Aggregator::Key("t", backward, EventCategory::usage));
  aggregator.add(3, Aggregator::Key("t", {{"a", 2}, {"b", "x"}}, EventCategory::usage));
  aggregator.add(4, Aggregator::Key("t", forward, EventCategory::diagnostics));
  // Adds the 10,001 samples 0 to 10,000. The last one is over the cap and is dropped, so the count
  // ends at 10,000 and the maximum at 9,999.
  for (int i = 0; i < 10'001; ++i) aggregator.add(i, Aggregator::Key("many", {}, EventCategory::usage));
  // Unencodable properties share one series per name and category, with the first one's properties.
  aggregator.add(5, Aggregator::Key("nan", {{"x", std::nan("")}}, EventCategory::usage));
  aggregator.add(6, Aggregator::Key("nan", {{"y", std::nan("")}}, EventCategory::usage));

  // Counts are added up under name/category/signature, so two series with the same label would
  // merge here unnoticed. For "nan" the check for "x" inside the loop closes that gap: a separate
  // series holding "y" would fail it.
  std::map<std::string, std::int64_t> counts;
  for (const auto& [key, summary] : aggregator.drain()) {
    counts[key.name + "/" + std::string(rawValue(key.category)) + "/" + key.signature] +=
        *summary.at("count").get<std::int64_t>();
    if (key.name == "nan") {
      EXPECT_TRUE(summary.contains("x"));
    }
    if (key.name == "many") {
      EXPECT_EQ(*summary.at("max").get<double>(), 9'999.0);
    }
  }
  EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{{"t/usage/{\"a\":1,\"b\":\"x\"}", 2},
                                                         {"t/usage/{\"a\":2,\"b\":\"x\"}", 1},
                                                         {"t/diagnostics/{\"a\":1,\"b\":\"x\"}", 1},
                                                         {"many/usage/{}", 10'000},
                                                         {"nan/usage/", 2}}));
  // Draining also empties the aggregator, so a second drain must not report the same samples
  // again.
  EXPECT_TRUE(aggregator.drain().empty());
}

class TimedTest : public AnalyticsTest {};

TEST_F(TimedTest, TimedRecordsTheOutcomeAndPassesTheSameErrorOn) {
  auto analytics = make();
  // An error with the cancellation code must be recorded as "cancelled", while the plain
  // runtime_error further down counts as "failure".
  const auto cancelled = std::system_error(CancellationError::cancelled);
  try {
    // The caller passes its own "outcome" property; the measured outcome has to replace it in the
    // event.
    analytics->timed("model.load", {{"outcome", "caller's"}}, EventCategory::usage, [&]() -> int {
      // Time moves on the manual clock alone, so the duration is exactly 250 ms however long the
      // test takes.
      clock.advance(250ms);
      throw cancelled;
    });
    ADD_FAILURE() << "the error was swallowed";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), CancellationError::cancelled);
  }
  EXPECT_THROW(
      analytics->timed("model.load", {}, EventCategory::usage, [] { throw std::runtime_error("x"); }),
      std::runtime_error);
  const int result = analytics->timed("model.load", {}, EventCategory::usage, [&] {
    // 48 h would be 172,800,000 ms; the event is expected to carry the cap of 86,400,000 ms, which
    // is 24 h.
    clock.advance(48h);
    return 7;
  });
  EXPECT_EQ(result, 7);

  const auto events = recorded(*analytics);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(*property(events[0], "outcome"), BeaconryValue("cancelled"));
  EXPECT_EQ(*property(events[0], "durationMs"), BeaconryValue(250));
  EXPECT_EQ(*property(events[1], "outcome"), BeaconryValue("failure"));
  EXPECT_EQ(*property(events[2], "outcome"), BeaconryValue("success"));
  EXPECT_EQ(*property(events[2], "durationMs"), BeaconryValue(86'400'000));
}

TEST(ProcessClock, ReadsTheStartFieldAfterTheLastParenthesis) {
  // The state "S" is field 3, after the process id and the name. The loop gives fields 4 to 21
  // their own number as value, so 123456 is field 22 and a parser that is off by one returns 21 or
  // 99 instead.
  std::string tail = " S";
  for (int field = 4; field <= 21; ++field) tail += " " + std::to_string(field);
  tail += " 123456 99 100\n";
  EXPECT_EQ(ProcessClock::startTicks("42 (zoetra)" + tail), 123456);
  // A process name may itself contain spaces and parentheses, so counting fields has to begin
  // after the last closing one.
  EXPECT_EQ(ProcessClock::startTicks("42 (a) (b)" + tail), 123456);
  EXPECT_EQ(ProcessClock::startTicks("42 (x)) (y z)" + tail), 123456);
  // Three lines without a usable start field: no parentheses around the name, an end at field 6,
  // and a value with a letter after its digits.
  EXPECT_EQ(ProcessClock::startTicks("42 zoetra" + tail), std::nullopt);
  EXPECT_EQ(ProcessClock::startTicks("42 (zoetra) S 4 5 6"), std::nullopt);
  EXPECT_EQ(ProcessClock::startTicks("42 (zoetra)" + tail.substr(0, tail.find("123456")) + "12x"),
            std::nullopt);

  const Date wall{std::chrono::seconds{1'780'000'000}};
  // 250 ticks at 100 per second are 2.5 s after boot. With the machine up for 10 s, the process
  // started 7.5 s before the wall time.
  EXPECT_EQ(ProcessClock::startTime(250, 100, wall, 10s), wall - 7500ms);
  // A start of zero ticks is refused, and so is a result before the epoch: 1 s of wall time less
  // 997.5 s.
  EXPECT_EQ(ProcessClock::startTime(0, 100, wall, 10s), std::nullopt);
  EXPECT_EQ(ProcessClock::startTime(250, 100, Date{1s}, 1000s), std::nullopt);
}

TEST(ProcessClock, ThisProcessStartedJustBeforeItsFirstClockReading) {
  const auto start = ProcessClock::startTime();
  ASSERT_TRUE(start.has_value());
  // The kernel counts in ticks of 10 ms, and the two clocks are read one after the other. Loading
  // and starting this executable took 6 s on a busy machine; a start misread (the boot, another
  // tick rate) is hours away.
  EXPECT_LE(*start, readingAtStartUp + 20ms);
  EXPECT_GE(*start, readingAtStartUp - 2min);
}

}  // namespace
}  // namespace beaconry::test
