// The main-thread watchdog fed with times and on a real event loop, and the percentile rules of the
// document measurements.
#include "Diagnostics/MainThreadWatchdog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <thread>

#include "Diagnostics/ZoetraEvidenceHarness.h"

namespace zoetra {
namespace {

using Activity = MainThreadWatchdog::Activity;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Checks how the watchdog measures the stretches between the event loop's waking and its next
// wait. The first test passes made-up moments to observe() between start() and stop(), which
// returns the longest stretch in milliseconds and how many were over 8 ms. The second lets the
// watchdog follow a real Qt loop kept busy by a sleeping timer callback. The last covers the
// percentile and median helpers used on measured values.
TEST(MainThreadWatchdog, StretchesRunFromWakingToWaiting) {
  const MainThreadWatchdog::TimePoint t0{std::chrono::hours(1)};
  MainThreadWatchdog::TimePoint now = t0;
  // The injected clock keeps returning t0, so each start() in this test begins at t0 and the
  // moments below can be read as offsets from it.
  MainThreadWatchdog watchdog([&now] { return now; });

  EXPECT_EQ(watchdog.stop(), (std::pair<double, std::int64_t>{0, 0})) << "never started";

  watchdog.start();
  EXPECT_EQ(watchdog.stop(), (std::pair<double, std::int64_t>{0, 0})) << "no wait since start";

  watchdog.start();
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(8));  // the stretch begun by start()
  watchdog.observe(Activity::afterWaiting, t0 + milliseconds(100));
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(103));
  // There is no stretch open here, so this changes nothing; measured from the wake at 100 ms it
  // would have been 400 ms long.
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(500));  // a second wait without waking
  EXPECT_EQ(watchdog.stop(), (std::pair<double, std::int64_t>{8, 0})) << "exactly 8 ms is not over 8";

  watchdog.start();
  watchdog.observe(Activity::beforeWaiting, t0 + microseconds(1));
  watchdog.observe(Activity::afterWaiting, t0 + milliseconds(10));
  // One microsecond over the limit, against the exact 8 ms of the round before: the comparison is
  // strict and finer than a millisecond.
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(10) + microseconds(8001));
  watchdog.observe(Activity::afterWaiting, t0 + milliseconds(40));
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(60));
  const auto [longest, over] = watchdog.stop();
  EXPECT_DOUBLE_EQ(longest, 20);
  EXPECT_EQ(over, 2) << "8.001 ms counts";

  watchdog.start();
  EXPECT_EQ(watchdog.stop(), (std::pair<double, std::int64_t>{0, 0})) << "a new start begins from 0";

  // Settling for a second: a long stretch within it is the longest but not counted; one that ends
  // after it counts, even when it began within it.
  watchdog.start(milliseconds(1000));
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(50));
  watchdog.observe(Activity::afterWaiting, t0 + milliseconds(900));
  // From 900 to 1000 ms makes 100 ms, the longest. It ends exactly with the settling time and is
  // still not counted.
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(1000));
  EXPECT_EQ(watchdog.stop(), (std::pair<double, std::int64_t>{100, 0}));
  watchdog.start(milliseconds(1000));
  // Waking replaces the stretch opened by start(); if that ran on to 1005 ms, the longest would be
  // 1005 and not 10.
  watchdog.observe(Activity::afterWaiting, t0 + milliseconds(995));
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(1005));
  watchdog.observe(Activity::afterWaiting, t0 + milliseconds(2000));
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(2009));
  watchdog.observe(Activity::afterWaiting, t0 + milliseconds(2100));
  watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(2105));
  // The stretches are 10, 9 and 5 ms. The first two are over 8 ms and end after the settling
  // second.
  EXPECT_EQ(watchdog.stop(), (std::pair<double, std::int64_t>{10, 2}));
  // The counted stretches are listed with their moments, and stay after the stop.
  EXPECT_EQ(watchdog.startedAt(), t0);
  ASSERT_EQ(watchdog.blocks().size(), 2u);
  EXPECT_EQ(watchdog.blocks()[0].begin, t0 + milliseconds(995));
  EXPECT_EQ(watchdog.blocks()[0].end, t0 + milliseconds(1005));
  EXPECT_EQ(watchdog.blocks()[1].begin, t0 + milliseconds(2000));
  EXPECT_EQ(watchdog.blocks()[1].end, t0 + milliseconds(2009));

  // Only the first ones are kept of very many.
  watchdog.start();
  // Each stretch lasts 9 ms and so counts. The returned count covers all of them, while the list
  // stops growing at keptBlocks.
  for (std::size_t block = 0; block < MainThreadWatchdog::keptBlocks + 5; ++block) {
    watchdog.observe(Activity::afterWaiting, t0 + milliseconds(100 * block));
    watchdog.observe(Activity::beforeWaiting, t0 + milliseconds(100 * block + 9));
  }
  EXPECT_EQ(watchdog.stop().second, std::int64_t(MainThreadWatchdog::keptBlocks + 5));
  ASSERT_EQ(watchdog.blocks().size(), MainThreadWatchdog::keptBlocks);
  // The last one kept has index keptBlocks - 1, which shows that the earliest are held and the
  // later ones left out.
  EXPECT_EQ(watchdog.blocks().back().begin, t0 + milliseconds(100 * (MainThreadWatchdog::keptBlocks - 1)));
  watchdog.start();
  EXPECT_TRUE(watchdog.blocks().empty()) << "a new start forgets them";
}

TEST(MainThreadWatchdog, ABusyTaskOnTheRealLoopIsOneLongStretch) {
  int argc = 1;
  char name[] = "watchdog";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  MainThreadWatchdog watchdog;
  watchdog.start();
  bool ran = false;
  QTimer::singleShot(milliseconds(20), [&ran] {
    // sleep_for blocks for at least the time given, so the longest stretch has a firm lower bound
    // of 30 ms but no exact value.
    std::this_thread::sleep_for(milliseconds(30));
    ran = true;
  });
  // The loop waits for the timer, runs the busy task, then waits again for the next one.
  bool after = false;
  // This later timer keeps the loop going past the busy task, so that the task's stretch is closed
  // by another wait.
  QTimer::singleShot(milliseconds(120), [&after] { after = true; });
  const QDeadlineTimer guard(30'000);
  while (!after && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const auto [longest, over] = watchdog.stop();
  ASSERT_TRUE(ran && after);
  EXPECT_GE(longest, 30);
  EXPECT_GE(over, 1);

  // Stopped, the loop is no longer watched.
  watchdog.start();
  // Had stop() left the watchdog attached to the loop, the 30 ms sleep below would show up in the
  // second stop().
  watchdog.stop();
  bool idle = false;
  QTimer::singleShot(milliseconds(10), [&idle] {
    std::this_thread::sleep_for(milliseconds(30));
    idle = true;
  });
  while (!idle && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(watchdog.stop(), (std::pair<double, std::int64_t>{0, 0}));
}

TEST(MeasurePercentiles, MedianTakesTheUpperMiddleAndPercentilesTruncate) {
  namespace Harness = ZoetraEvidenceHarness;
  struct Case {
    std::vector<double> values;  // sorted
    double p50, p95, median;
  };
  const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The percentiles fit the position (n - 1) * p cut to a whole number: for ten values 9 * 0.95 =
  // 8.55 gives position 8, the value 9. The median fits position n / 2, so four values give the
  // third. No values give -1.
  const Case cases[] = {
      {{1, 2, 3, 4}, 2, 3, 3},
      {ten, 5, 9, 6},
      {{7}, 7, 7, 7},
      {{}, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Harness::pct(c.values, 0.5), c.p50) << c.values.size();
    EXPECT_EQ(Harness::pct(c.values, 0.95), c.p95) << c.values.size();
    EXPECT_EQ(Harness::median(c.values), c.median) << c.values.size();
  }
  EXPECT_EQ(Harness::median({4, 1, 3, 2}), 3) << "sorted first";
}

}  // namespace
}  // namespace zoetra
