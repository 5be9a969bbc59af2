// The process start time from /proc.
#include "Analytics/ProcessClock.h"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace beaconry::ProcessClock {

namespace {

// Field 22 is the 20th after the state, which is the first field after the ")".
constexpr int fieldsAfterName = 22 - 3;

}  // namespace

std::optional<std::int64_t> startTicks(std::string_view statLine) {
  const auto close = statLine.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = statLine.substr(close + 1);
  // Counts blank-separated fields from 0, starting at the state. In "7 (a b) S 1 ..." field 0 is
  // "S" and field 19 is the start time. A line that ends sooner gives nothing.
  for (int field = 0;; ++field) {
    const auto begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    // The last field may have no blank after it. The search then yields npos, and the cut to the
    // remaining size keeps both uses of `end` in range.
    const auto end = std::min(rest.find_first_of(" \n"), rest.size());
    if (field == fieldsAfterName) {
      std::int64_t ticks = 0;
      const auto [next, error] = std::from_chars(rest.data(), rest.data() + end, ticks);
      // The whole field must be a number: "12x" stops at the "x" and is refused, as is a value too
      // large for 64 bits.
      if (error != std::errc() || next != rest.data() + end) return std::nullopt;
      return ticks;
    }
    rest.remove_prefix(end);
  }
}

std::optional<Date> startTime(std::int64_t ticks, long ticksPerSecond, Date wallNow,
                              std::chrono::nanoseconds bootNow) {
  if (ticks <= 0 || ticksPerSecond <= 0) return std::nullopt;
  // Whole seconds and leftover ticks are scaled apart, because multiplying all ticks by a billion
  // would overflow past about 9.2 billion ticks. With 12345 ticks at 100 per second, 123 s plus 45
  // ticks (0.45 s) gives 123.45 s.
  const auto sinceBoot = std::chrono::nanoseconds(ticks / ticksPerSecond * 1'000'000'000LL +
                                                  ticks % ticksPerSecond * 1'000'000'000LL / ticksPerSecond);
  const Date start = wallNow - (bootNow - sinceBoot);
  if (start.time_since_epoch().count() <= 0) return std::nullopt;
  return start;
}

std::optional<Date> startTime() {
  std::ifstream in("/proc/self/stat", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string line{std::istreambuf_iterator<char>(in), {}};
  const auto ticks = startTicks(line);
  if (!ticks) return std::nullopt;
  timespec boot{};
  if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
  const Date wallNow =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // sysconf returns -1 on failure, which the overload's check on `ticksPerSecond` turns into an
  // empty result.
  return startTime(*ticks, ::sysconf(_SC_CLK_TCK), wallNow,
                   std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec));
}

}  // namespace beaconry::ProcessClock
