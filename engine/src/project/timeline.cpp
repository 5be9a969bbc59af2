// Exact timeline durations: the 64-bit fast path and the 128-bit general case.
#include "project/timeline.h"

namespace zt::project {

namespace {

// Rounds num / den to the nearest integer, halves away from zero; den > 0.
template <typename T>
T divideRounded(T num, T den) {
  T quotient = num / den;
  T remainder = num % den;  // takes num's sign
  T twice = remainder < 0 ? -remainder * 2 : remainder * 2;
  if (twice >= den) quotient += num < 0 ? -1 : 1;
  return quotient;
}

}  // namespace

WideTime exactTimelineDuration(Time source_in, Time source_out, uint32_t speed_pct) {
  // Validation walks every pair of clips on a track, so the common case stays in 64-bit
  // arithmetic; only spans whose scaled value would not fit take the slower 128-bit division.
  int64_t span = 0;
  int64_t scaled = 0;
  if (!__builtin_sub_overflow(source_out, source_in, &span) && !__builtin_mul_overflow(span, int64_t{100}, &scaled))
    return divideRounded<int64_t>(scaled, speed_pct);
  WideTime wide_span = static_cast<WideTime>(source_out) - source_in;
  return divideRounded<WideTime>(wide_span * 100, speed_pct);
}

std::optional<Time> timelineDuration(const Clip& clip) {
  if (clip.speed_pct == 0) return std::nullopt;
  WideTime duration = exactTimelineDuration(clip.source_in, clip.source_out, clip.speed_pct);
  if (!fitsTime(duration)) return std::nullopt;
  return static_cast<Time>(duration);
}

std::optional<ClipExtent> clipExtent(const Clip& clip) {
  std::optional<Time> duration = timelineDuration(clip);
  if (!duration) return std::nullopt;
  WideTime end = static_cast<WideTime>(clip.start) + *duration;
  if (!fitsTime(end)) return std::nullopt;
  return ClipExtent{clip.start, static_cast<Time>(end)};
}

}  // namespace zt::project
