// Clock: the SDK's wall time and its continuous time for timers, injectable for tests.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace beaconry {

// A point in wall time (UTC, nanoseconds since the Unix epoch).
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// 2001-01-01 00:00:00 UTC, the origin of the dates stored files write as numbers of seconds.
inline constexpr Date referenceDate{std::chrono::seconds{978'307'200}};

// Seconds since referenceDate with a fraction.
double referenceSeconds(Date date);
// The date `seconds` after referenceDate, to the nearest microsecond; nothing for NaN, an infinity or
// a date outside the nanosecond range (about the years 1709 to 2293). A double resolves about a
// tenth of a microsecond at today's dates, so whole microseconds are what survives a round trip: a
// date read back is the written one rounded to the microsecond, and reads the same ever after.
std::optional<Date> dateFromReferenceSeconds(double seconds);

// Implementations are safe to call from any thread.
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall time: what event timestamps and stored dates carry.
  virtual Date now() const = 0;
  // Continuous time since an arbitrary origin that keeps counting while the computer sleeps
  // (CLOCK_BOOTTIME); what timers measure, immune to wall-clock changes.
  virtual std::chrono::nanoseconds continuous() const = 0;

  // The machine's clocks.
  static const Clock& system();
};

// A clock that moves only when told to; both readings advance together.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date{}, std::chrono::nanoseconds continuousStart = {})
      : now_(start.time_since_epoch().count()), continuous_(continuousStart.count()) {}

  Date now() const override { return Date{std::chrono::nanoseconds{now_.load()}}; }
  std::chrono::nanoseconds continuous() const override {
    return std::chrono::nanoseconds{continuous_.load()};
  }

  void advance(std::chrono::nanoseconds step) {
    now_ += step.count();
    continuous_ += step.count();
  }
  // Moves only the wall clock, as a user or a time server would.
  void setNow(Date date) { now_ = date.time_since_epoch().count(); }

 private:
  std::atomic<long long> now_;
  std::atomic<long long> continuous_;
};

}  // namespace beaconry
