// The precise waits behind every promised duration (a countdown, a measured second): never over
// before their length has passed, however the length falls against whole milliseconds.
#include "Base/PreciseSleep.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <limits>

namespace zoetra {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// Parameters, not captures: the coroutine's frame keeps its parameters alive.
QCoro::Task<> timed(QCoro::Task<> wait, Clock::time_point* ended, bool* done) {
  co_await std::move(wait);
  *ended = Clock::now();
  *done = true;
}

// How long `wait` took to resume on the event loop, counted from before it was made; nullopt when
// it had not resumed after a minute, a bound that only catches a hang.
std::optional<nanoseconds> lengthOf(const std::function<QCoro::Task<>()>& make) {
  const Clock::time_point started = Clock::now();
  Clock::time_point ended;
  bool done = false;
  QCoro::Task<> watching = timed(make(), &ended, &done);
  // Wakes the loop to look at the bound when nothing else comes.
  QTimer tick;
  tick.start(50);
  const QDeadlineTimer bound(60000);
  while (!done && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!done) return std::nullopt;
  return ended - started;
}

TEST(PreciseSleep, AWaitNeverEndsBeforeItsLength) {
  // Whole milliseconds, a nanosecond either side of one, parts of one, and lengths at which Qt's
  // default timers would come early by up to a twentieth.
  const nanoseconds waits[] = {nanoseconds(1),          nanoseconds(999'999),   milliseconds(1),
                               nanoseconds(1'000'001),  nanoseconds(1'500'000), nanoseconds(2'999'999),
                               nanoseconds(16'666'667), milliseconds(50),       milliseconds(120)};
  for (const nanoseconds wait : waits) {
    SCOPED_TRACE(wait.count());
    for (int turn = 0; turn < 5; ++turn) {
      const std::optional<nanoseconds> precisely = lengthOf([wait] { return sleepPrecisely(wait); });
      ASSERT_TRUE(precisely.has_value()) << "never resumed";
      EXPECT_GE(*precisely, wait) << "turn " << turn;
      const std::optional<nanoseconds> until =
          lengthOf([wait] { return sleepUntil(QDeadlineTimer(wait, Qt::PreciseTimer)); });
      ASSERT_TRUE(until.has_value()) << "never resumed";
      EXPECT_GE(*until, wait) << "turn " << turn;
    }
  }
}

TEST(PreciseSleep, AWaitWithNothingLeftResumes) {
  for (const nanoseconds wait : {nanoseconds(0), nanoseconds(-5'000'000)}) {
    SCOPED_TRACE(wait.count());
    EXPECT_TRUE(lengthOf([wait] { return sleepPrecisely(wait); }).has_value());
  }
  QDeadlineTimer passed(0);
  EXPECT_TRUE(lengthOf([passed] { return sleepUntil(passed); }).has_value());
}

// A timer armed for what is left never fires before the deadline, and comes less than a
// millisecond after it; one too long for a timer, or that never comes, is armed for the most it
// holds, and again after.
TEST(PreciseSleep, ATimerIsArmedForTheWholeMillisecondsLeftRoundedUp) {
  for (const nanoseconds left : {nanoseconds(1), nanoseconds(999'999), nanoseconds(1'000'000),
                                 nanoseconds(1'000'001), nanoseconds(400'500'000)}) {
    SCOPED_TRACE(left.count());
    const QDeadlineTimer deadline(left, Qt::PreciseTimer);
    const qint64 before = deadline.remainingTimeNSecs();
    const milliseconds armed = wholeMillisecondsUntil(deadline);
    const qint64 after = deadline.remainingTimeNSecs();
    EXPECT_GE(nanoseconds(armed).count(), after);
    EXPECT_LT(nanoseconds(armed).count(), before + 1'000'000);
  }
  EXPECT_EQ(wholeMillisecondsUntil(QDeadlineTimer(nanoseconds(-1), Qt::PreciseTimer)), milliseconds(0));
  // Too long for a timer, and never: a timer armed for 0 would fire at once and be armed again, a
  // wait that keeps its thread busy.
  for (const QDeadlineTimer far : {QDeadlineTimer(std::chrono::hours(24 * 30), Qt::PreciseTimer),
                                   QDeadlineTimer(QDeadlineTimer::Forever, Qt::PreciseTimer),
                                   QDeadlineTimer(nanoseconds::max(), Qt::PreciseTimer)})
    EXPECT_EQ(wholeMillisecondsUntil(far), milliseconds(std::numeric_limits<int>::max()));
}

}  // namespace
}  // namespace zoetra
