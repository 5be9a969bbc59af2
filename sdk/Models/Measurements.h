// Measurements: the stopwatch, the three bucket tables and the acceptance rule for event times.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "Models/BeaconryValue.h"
#include "Support/Clock.h"

namespace beaconry {

// A stopwatch on the continuous clock, which counts on while the computer sleeps and ignores changes
// of the wall clock. A value: copies share the start; reading it only reads the clock. The clock must
// outlive the timer (the system clock always does).
class BeaconryTimer {
 public:
  explicit BeaconryTimer(const Clock& clock = Clock::system());

  // The continuous-clock instant the timer started at.
  std::chrono::nanoseconds start() const { return start_; }
  // Whole milliseconds since the start, clamped to 0 ... one day.
  std::int64_t elapsedMs() const;

 private:
  const Clock* clock_;
  std::chrono::nanoseconds start_;
};

// Sizes and counts reported as labelled ranges. Each gives a `string` value.
namespace Buckets {

// Seconds of media: "under_10s" ... "over_3h".
BeaconryValue mediaSeconds(double seconds);
// A byte count: "under_1mb" ... "over_10gb".
BeaconryValue bytes(std::int64_t bytes);
// A count: "0", "1", "2_5" ... "over_100"; a negative count gives "0".
BeaconryValue count(std::int64_t count);

}  // namespace Buckets

namespace EventTime {

inline constexpr std::chrono::seconds maximumAge{604'800};
inline constexpr std::chrono::seconds maximumLead{300};

// The time an event may carry: nothing when it is more than seven days before `now` (the event is
// dropped), `now` when it is more than 300 s ahead (a fast clock), else `time` unchanged. Both
// boundaries themselves are accepted unchanged.
std::optional<Date> accepted(Date time, Date now);

}  // namespace EventTime
}  // namespace beaconry
