// Clip timing on the timeline: exact durations and extents, clip-local time, cuts and spare media.
#include "project/timeline.h"

#include <algorithm>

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

WideTime roundHalfAway(WideTime num, WideTime den) { return divideRounded<WideTime>(num, den); }

WideTime exactTimelineDuration(Time source_in, Time source_out, uint32_t speed_pct) {
  // Validation walks every pair of clips on a track, so the common case stays in 64-bit
  // arithmetic; only spans whose scaled value would not fit take the slower 128-bit division.
  int64_t span = 0;
  int64_t scaled = 0;
  if (!__builtin_sub_overflow(source_out, source_in, &span) &&
      !__builtin_mul_overflow(span, int64_t{100}, &scaled))
    return divideRounded<int64_t>(scaled, speed_pct);
  WideTime wide_span = static_cast<WideTime>(source_out) - source_in;
  return divideRounded<WideTime>(wide_span * 100, speed_pct);
}

Time saturate(WideTime value) { return static_cast<Time>(std::clamp<WideTime>(value, INT64_MIN, INT64_MAX)); }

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

Time sourceOffset(uint32_t speed_pct, Time timelineOffset) {
  return saturate(divideRounded<WideTime>(static_cast<WideTime>(timelineOffset) * speed_pct, 100));
}

ClipTime clipTime(const Clip& clip, Time t) {
  ClipTime ct;
  ct.dur = timelineDuration(clip).value_or(0);
  ct.local = saturate(static_cast<WideTime>(t) - clip.start);
  ct.lt = std::clamp<Time>(ct.local, 0, std::max<Time>(ct.dur, 1) - 1);
  return ct;
}

namespace eval {

std::optional<ClipPair> adjacentPair(const List<Clip>& clips, const Transition& transition) {
  std::optional<size_t> left;
  std::optional<size_t> right;
  for (size_t i = 0; i < clips.size; ++i) {
    if (clips[i].id == transition.left) left = i;
    if (clips[i].id == transition.right) right = i;
  }
  if (!left || !right) return std::nullopt;
  std::optional<Time> leftDuration = timelineDuration(clips[*left]);
  if (!leftDuration) return std::nullopt;
  if (static_cast<WideTime>(clips[*left].start) + *leftDuration != clips[*right].start) return std::nullopt;
  return ClipPair{*left, *right};
}

Time spareMedia(const Model& model, const Clip& clip, bool beforeCut) {
  if (clip.text || clip.adjust || clip.freeze) return kUnlimitedSpare;
  std::optional<size_t> assetIndex = Model::findAsset(model.assets, clip.asset);
  if (!assetIndex) return 0;
  const Asset& asset = model.assets[*assetIndex];
  if (asset.kind != AssetKind::Video) return kUnlimitedSpare;
  // Beyond the clip's end a forward clip plays on past source_out, a reversed one below
  // source_in; before its start, the other way round.
  bool pastOut = beforeCut != clip.reverse;
  WideTime amount = pastOut ? static_cast<WideTime>(asset.duration) - clip.source_out : clip.source_in;
  if (amount <= 0 || clip.speed_pct == 0) return 0;
  return saturate(divideRounded<WideTime>(amount * 100, clip.speed_pct));
}

Time maxDuration(const Model& model, const Clip& left, const Clip& right) {
  std::optional<Time> leftDuration = timelineDuration(left);
  std::optional<Time> rightDuration = timelineDuration(right);
  if (!leftDuration || !rightDuration) return 0;
  Time spare = std::min(spareMedia(model, left, true), spareMedia(model, right, false));
  Time twice = spare >= (Time{1} << 61) ? (Time{1} << 62) - 1 : 2 * spare;
  return std::min({twice, *leftDuration, *rightDuration});
}

}  // namespace eval
}  // namespace zt::project
