// A clip's length and extent on the timeline, computed exactly in 128 bits.
#pragma once

#include <optional>

#include "project/model.h"

namespace zt::project {

// Wide enough for every intermediate of the timing rules: a difference of two times needs 65 bits,
// times 100 needs 72, and a start plus such a duration still fits.
using WideTime = __int128;

// (source_out - source_in) * 100 / speed_pct rounded to the nearest flick, halves away from zero,
// with no overflow for any stored times. speed_pct must not be 0.
WideTime exactTimelineDuration(Time source_in, Time source_out, uint32_t speed_pct);

// True when the value can be stored as a Time.
constexpr bool fitsTime(WideTime value) { return value >= INT64_MIN && value <= INT64_MAX; }

// The interval [start, end) a clip covers on its track.
struct ClipExtent {
  Time start = 0;
  Time end = 0;
};

// The clip's timeline duration and its extent, or nothing when speed_pct is 0 or either the
// duration or the end cannot be stored as a Time (no model held by a handle has such a clip).
std::optional<Time> timelineDuration(const Clip& clip);
std::optional<ClipExtent> clipExtent(const Clip& clip);

}  // namespace zt::project
