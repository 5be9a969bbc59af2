// Clock: the machine's wall and boot-time clocks.
#include "Support/Clock.h"

#include <time.h>

#include <cmath>

namespace beaconry {
namespace {

class SystemClock final : public Clock {
 public:
  Date now() const override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  }
  std::chrono::nanoseconds continuous() const override {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
  }
};

}  // namespace

double referenceSeconds(Date date) {
  // Whole seconds and the nanoseconds past them separately, so the fraction is not lost in one huge
  // nanosecond count.
  const auto since = date - referenceDate;
  auto whole = std::chrono::floor<std::chrono::seconds>(since);
  const auto rest = since - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

std::optional<Date> dateFromReferenceSeconds(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  double whole = std::floor(seconds);
  // Exact: `seconds` and its floor are close enough that the subtraction loses nothing.
  auto microseconds = static_cast<long long>(std::llround((seconds - whole) * 1e6));
  if (microseconds >= 1'000'000) {
    whole += 1;
    microseconds -= 1'000'000;
  }
  // Keep within what a signed 64-bit nanosecond count since 1970 holds.
  const double unixSeconds = whole + 978'307'200.0;
  if (unixSeconds < -9.2e9 || unixSeconds > 9.2e9) return std::nullopt;
  return Date{std::chrono::seconds{static_cast<long long>(unixSeconds)} +
              std::chrono::microseconds{microseconds}};
}

const Clock& Clock::system() {
  static const SystemClock clock;
  return clock;
}

}  // namespace beaconry
