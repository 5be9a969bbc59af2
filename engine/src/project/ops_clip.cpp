// Clip operations: clip.add, clip.set, clip.move, clip.split, clip.duplicate and the deletions.
#include "project/edit_records.h"
#include "project/list_edit.h"
#include "project/merge.h"
#include "project/ops.h"
#include "project/timeline.h"

namespace zt::project::ops {

// These test only their own arguments and the locked flag of the tracks they change. Overlaps,
// duplicate ids, source ranges, speeds and fades are judged by validation after the whole edit,
// and transitions a change separates are pruned by the transaction, never reported here.

namespace {

using base::Err;
using base::Status;
using base::json::Value;

// project.ops.clipRef: the clip named by the string argument "id".
Status clipRef(const OpContext& c, ClipPos& out) {
  std::string_view id;
  ZT_TRY(str(c, "id", id));
  std::optional<ClipPos> position = Model::findClip(c.model.tracks, id);
  if (!position) return refuse(c.detail, "id", "No clip ", id);
  out = *position;
  return {};
}

// The clip named by "id", on a track whose clips may change.
Status unlockedClipRef(const OpContext& c, ClipPos& out) {
  ZT_TRY(clipRef(c, out));
  return unlocked(c, out.track);
}

Status newIdUnused(const OpContext& c, std::string_view& out) {
  ZT_TRY(str(c, "new_id", out));
  if (!Model::findClip(c.model.tracks, out)) return {};
  return refuse(c.detail, "new_id", "A clip with id ", out, " already exists");
}

// The clip's timeline duration, exact. A speed of 0, possible only inside a batch that validation
// then refuses, counts as lasting nothing rather than dividing by zero.
WideTime wideDuration(const Clip& clip) {
  return clip.speed_pct == 0 ? 0 : exactTimelineDuration(clip.source_in, clip.source_out, clip.speed_pct);
}

// Starts an operation computes (the start of a copy, starts moved by a ripple) are refused rather
// than wrapped or clamped when a Time cannot hold them. Only a batch gets there: every stored
// clip's duration and end fit, so from a valid model these results fit too. (Split halves need no
// test: the source offset never exceeds the clip's source range.)
Status beyondRange(const OpContext& c, std::string_view path, std::string_view what) {
  return refuse(c.detail, path, what, " would lie outside the timeline's range");
}

// The animations of one phase set, in their order.
Status keepPhases(base::Arena& arena, const List<Animation>& animations, AnimationPhase a, AnimationPhase b,
                  List<Animation>& out) {
  Animation* items = arena.allocArray<Animation>(animations.size);
  if (items == nullptr) return Err::OutOfMemory;
  size_t n = 0;
  for (const Animation& animation : animations)
    if (animation.phase == a || animation.phase == b) new (&items[n++]) Animation(animation);
  out = List<Animation>{items, n};
  return {};
}

// Source ranges of the halves of a clip split off source flicks after its timeline start.
struct SplitRanges {
  WideTime first_in, first_out, second_in, second_out;
};

SplitRanges splitRanges(const Model& model, const Clip& clip, WideTime off) {
  WideTime in = clip.source_in;
  WideTime out = clip.source_out;
  // A reversed video shows the end of its range first. Images and GIFs are split forward even
  // when reversed; a clip whose asset is missing is treated as video.
  std::optional<size_t> asset = Model::findAsset(model.assets, clip.asset);
  bool fromEnd = clip.reverse && (!asset || model.assets[*asset].kind == AssetKind::Video);
  if (fromEnd) return {out - off, out, in, out - off};
  return {in, in + off, in + off, out};
}

Status clipDeletion(const OpContext& c, bool ripple) {
  ClipPos position;
  ZT_TRY(unlockedClipRef(c, position));
  Track& track = c.model.tracks[position.track];
  const Clip gone = track.clips[position.clip];
  ZT_TRY(removed(c.arena, track.clips, position.clip, track.clips));
  if (!ripple) return {};
  // Only clips that start at or after the removed clip's end move, by its duration; clips of other
  // tracks, transitions, keyframes and frame overrides stay as they are.
  WideTime duration = wideDuration(gone);
  WideTime end = static_cast<WideTime>(gone.start) + duration;
  for (Clip& clip : track.clips) {
    if (clip.start < end) continue;
    WideTime start = static_cast<WideTime>(clip.start) - duration;
    if (!fitsTime(start)) return beyondRange(c, "id", "A clip moved to close the gap");
    clip.start = static_cast<Time>(start);
  }
  return {};
}

}  // namespace

Status clipAdd(const OpContext& c) {
  size_t track = 0;
  ZT_TRY(trackIndex(c, "track", track));
  ZT_TRY(unlocked(c, track));
  // The id is not compared with existing ones: validation refuses a duplicate.
  Clip clip;
  ZT_TRY(recordArg(c, "clip.add", "clip", clip));
  List<Clip>& clips = c.model.tracks[track].clips;
  return appended(c.arena, clips, clip, clips);
}

Status clipSet(const OpContext& c) {
  ClipPos position;
  ZT_TRY(unlockedClipRef(c, position));
  return mergeClip(c, c.model.tracks[position.track].clips[position.clip]);
}

Status clipMove(const OpContext& c) {
  ClipPos position;
  ZT_TRY(unlockedClipRef(c, position));
  size_t target = position.track;
  if (c.edit.find("track") != nullptr) {
    ZT_TRY(trackIndex(c, "track", target));
    ZT_TRY(unlocked(c, target));
  }
  Clip clip = c.model.tracks[position.track].clips[position.clip];
  if (const Value* start = c.edit.find("start")) {
    // Unlike the split time, the start takes the merge forms (2.0, "2").
    Status read = readEditValue(c.arena, *start, clip.start);
    if (!read.ok()) return refuse(c.detail, "start", "\"start\" must be an integer");
  }
  // Also within one track the clip leaves its place and goes last.
  List<Clip>& from = c.model.tracks[position.track].clips;
  ZT_TRY(removed(c.arena, from, position.clip, from));
  List<Clip>& to = c.model.tracks[target].clips;
  return appended(c.arena, to, clip, to);
}

Status clipSplit(const OpContext& c) {
  ClipPos position;
  ZT_TRY(unlockedClipRef(c, position));
  Time time = 0;
  ZT_TRY(integer(c, "time", time));
  std::string_view newId;
  ZT_TRY(newIdUnused(c, newId));

  Track& track = c.model.tracks[position.track];
  Clip first = track.clips[position.clip];
  WideTime local = static_cast<WideTime>(time) - first.start;
  if (local <= 0 || local >= wideDuration(first))
    return refuse(c.detail, "time", "The split point must be inside the clip");
  // The offset is rounded on its own; the halves' durations recomputed from their ranges need
  // not add up to the whole, and validation judges them as they are.
  WideTime off = roundHalfAway(local * first.speed_pct, 100);
  SplitRanges r = splitRanges(c.model, first, off);
  if (r.first_out <= r.first_in || r.second_out <= r.second_in)
    return refuse(c.detail, "time", "The split point is too close to the clip's edge");

  Clip second = first;
  second.id = Str(newId);
  second.start = time;
  second.source_in = static_cast<Time>(r.second_in);
  second.source_out = static_cast<Time>(r.second_out);
  ZT_TRY(
      keepPhases(c.arena, first.animations, AnimationPhase::Loop, AnimationPhase::Exit, second.animations));
  first.source_in = static_cast<Time>(r.first_in);
  first.source_out = static_cast<Time>(r.first_out);
  ZT_TRY(
      keepPhases(c.arena, first.animations, AnimationPhase::Enter, AnimationPhase::Loop, first.animations));
  track.clips[position.clip] = first;
  return appended(c.arena, track.clips, second, track.clips);
}

Status clipDuplicate(const OpContext& c) {
  ClipPos position;
  ZT_TRY(clipRef(c, position));
  std::string_view newId;
  ZT_TRY(newIdUnused(c, newId));
  // Copying from a locked track is fine; only the track that receives the copy changes.
  size_t target = position.track;
  if (c.edit.find("track") != nullptr) ZT_TRY(trackIndex(c, "track", target));
  ZT_TRY(unlocked(c, target));
  Clip copy = c.model.tracks[position.track].clips[position.clip];
  if (c.edit.find("start") != nullptr) {
    ZT_TRY(integer(c, "start", copy.start));
  } else {
    // Right after the source clip.
    WideTime start = static_cast<WideTime>(copy.start) + wideDuration(copy);
    if (!fitsTime(start)) return beyondRange(c, "start", "The copy's start");
    copy.start = static_cast<Time>(start);
  }
  copy.id = Str(newId);
  List<Clip>& clips = c.model.tracks[target].clips;
  return appended(c.arena, clips, copy, clips);
}

Status clipDelete(const OpContext& c) { return clipDeletion(c, false); }

Status clipRippleDelete(const OpContext& c) { return clipDeletion(c, true); }

}  // namespace zt::project::ops
