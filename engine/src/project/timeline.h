// Clip timing on the timeline: exact durations and extents, clip-local time, cuts and spare media.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "project/model.h"

namespace zt::project {

// Wide enough for every intermediate of the timing rules: a difference of two times needs 65 bits,
// times 100 needs 72, and a start plus such a duration still fits.
using WideTime = __int128;

// (source_out - source_in) * 100 / speed_pct rounded to the nearest flick, halves away from zero,
// with no overflow for any stored times. speed_pct must not be 0.
WideTime exactTimelineDuration(Time source_in, Time source_out, uint32_t speed_pct);

// num / den rounded to the nearest integer, halves away from zero, without saturation; den > 0 and
// |num| below 2^126. For callers that must refuse a result a Time cannot hold.
WideTime roundHalfAway(WideTime num, WideTime den);

// True when the value can be stored as a Time.
constexpr bool fitsTime(WideTime value) { return value >= INT64_MIN && value <= INT64_MAX; }

// The nearest Time to a wide value: the value itself, or the end of the range it lies beyond.
Time saturate(WideTime value);

// The interval [start, end) a clip covers on its track.
struct ClipExtent {
  Time start = 0;
  Time end = 0;
};

// The clip's timeline duration and its extent, or nothing when speed_pct is 0 or either the
// duration or the end cannot be stored as a Time (no model held by a handle has such a clip).
std::optional<Time> timelineDuration(const Clip& clip);
std::optional<ClipExtent> clipExtent(const Clip& clip);

// Source flicks covered by timelineOffset flicks of the timeline at speed_pct:
// speed_pct × offset ÷ 100, halves away from zero, saturated to the Time range.
Time sourceOffset(uint32_t speed_pct, Time timelineOffset);

// Where a project time t falls for one clip. local is t − start (saturated, unclamped: the media
// position reads it); lt is local clamped to 0 … max(dur, 1) − 1, the time at which keyframes,
// animations, fades and lights are read, so a clip drawn outside its span keeps its edge pose.
// A clip without a timeline duration counts as lasting 0.
struct ClipTime {
  Time dur = 0;
  Time local = 0;
  Time lt = 0;
};
ClipTime clipTime(const Clip& clip, Time t);

namespace eval {

// Positions, in one track's clip list, of the two clips a transition joins.
struct ClipPair {
  size_t left = 0;
  size_t right = 0;
  friend bool operator==(const ClipPair&, const ClipPair&) = default;
};

// The clips of the track named by the transition's left and right ids (the last of each id in
// list order) when the left one ends exactly where the right one starts; nothing otherwise, and
// nothing when the left clip has no timeline duration (speed 0 inside an edit batch). Left and
// right are never swapped.
std::optional<ClipPair> adjacentPair(const List<Clip>& clips, const Transition& transition);

// Spare media standing for "unlimited": 2^61 − 1 flicks.
inline constexpr Time kUnlimitedSpare = (Time{1} << 61) - 1;

// Timeline flicks of media a clip can show beyond the cut: after its end when it is the clip
// before the cut (beforeCut), before its start otherwise. A speed of 0 offers none.
Time spareMedia(const Model& model, const Clip& clip, bool beforeCut);

// The longest transition these two meeting clips allow: twice the smaller spare media, and no
// longer than either clip. 0 or less means none fits (also when a clip has no duration).
Time maxDuration(const Model& model, const Clip& left, const Clip& right);

}  // namespace eval
}  // namespace zt::project
