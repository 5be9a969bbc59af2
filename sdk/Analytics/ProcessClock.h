// ProcessClock: when this process started, in wall time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Support/Clock.h"

namespace beaconry {

// Stateless; safe on any thread.
namespace ProcessClock {

// The start as the kernel counts it, moved onto the wall clock; nothing when /proc/self/stat cannot be
// read or parsed or the start is not positive.
std::optional<Date> startTime();

// The start-time field (the 22nd, in clock ticks since boot) of a /proc/<pid>/stat line. The fields are
// counted after the last ")", since the command name before it may hold blanks and parentheses.
std::optional<std::int64_t> startTicks(std::string_view statLine);

// The wall time `ticks` after boot, given the wall and boot-time clocks read together.
std::optional<Date> startTime(std::int64_t ticks, long ticksPerSecond, Date wallNow,
                              std::chrono::nanoseconds bootNow);

}  // namespace ProcessClock
}  // namespace beaconry
