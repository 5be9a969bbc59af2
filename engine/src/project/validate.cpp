// Project validation: the project-level rules and the walk that runs every rule in order.
#include "project/validate.h"

#include "base/hex.h"
#include "project/validate_rules.h"

namespace zt::project::validate {

namespace {

// Checks a whole project model against fixed limits without changing it. The entry point runs the
// groups in a set order: canvas, output, frame overrides, assets, tracks with their clips, then
// transitions. The first broken rule ends the walk, and its refusal passes a field path and a
// message along with the caller's detail. The colour test is also used when a dip is drawn, so
// both accept the same texts.
constexpr uint32_t kCanvasMin = 16;
constexpr uint32_t kCanvasMax = 4096;
// The rate is checked by multiplying instead of dividing, so fractions stay exact: 30000/1001
// passes because 30000 is not above 50 * 1001 = 50050, while 51/1 fails. The 64-bit type keeps a
// product such as 50 * 100,000,000 from wrapping at 32 bits.
constexpr uint64_t kMaxFramesPerSecond = 50;
constexpr uint32_t kMaxFrameCount = 10'000;
// In hundredths of a second, so 2 is the 20 ms the messages name. It bounds both the output's
// delay and the delay of a single override.
constexpr uint16_t kMinDelayCs = 2;

base::Status checkCanvas(const Canvas& canvas, base::ErrorDetail& detail) {
  // Both ends are included: 16 and 4096 pass, 15 and 4097 do not.
  auto inRange = [](uint32_t side) { return side >= kCanvasMin && side <= kCanvasMax; };
  if (!inRange(canvas.width) || !inRange(canvas.height))
    return refuse(detail, "canvas", "Canvas must be between 16 and 4096 pixels on each side (got ",
                  canvas.width, "\u00d7", canvas.height, ")");
  if (!isColour(canvas.background))
    return refuse(detail, "canvas.background", "Background must be #RRGGBBAA");
  if (!isColour(canvas.matte)) return refuse(detail, "canvas.matte", "Matte must be #RRGGBBAA");
  return {};
}

base::Status checkOutput(const Output& out, base::ErrorDetail& detail) {
  // Only an upper bound on the rate: 1/2 frames per second is allowed.
  if (out.fps_num < 1 || out.fps_den < 1 || out.fps_num > kMaxFramesPerSecond * uint64_t{out.fps_den})
    return refuse(detail, "output.fps", "Frames per second must be between 1 and 50");
  if (out.colors < 2 || out.colors > 256)
    return refuse(detail, "output.colors", "Color count must be between 2 and 256");
  if (out.speed_pct < 25 || out.speed_pct > 400)
    return refuse(detail, "output.speed_pct", "Speed must be between 25% and 400%");
  // Checked even when the list is calculated, so switching calculate off never exposes a bad count.
  if (out.frame_count < 1 || out.frame_count > kMaxFrameCount)
    return refuse(detail, "output.frame_count", "Frame count must be between 1 and 10000");
  if (out.frame_delay_cs < kMinDelayCs)
    return refuse(detail, "output.frame_delay_cs", "Frame delay must be at least 20 ms");
  if (out.dither_strength > 100)
    return refuse(detail, "output.dither_strength", "Dither strength must be between 0% and 100%");
  if (out.lossy > 200) return refuse(detail, "output.lossy", "Lossy compression must be between 0 and 200");
  if (out.temporal > 32)
    return refuse(detail, "output.temporal", "Temporal stability must be between 0 and 32");
  if (out.range_start < 0 || out.range_end < out.range_start)
    return refuse(detail, "output.range", "The end must come after the start");
  return {};
}

base::Status checkFrameOverrides(const List<FrameOverride>& overrides, base::ErrorDetail& detail) {
  for (size_t i = 0; i < overrides.size; ++i) {
    const FrameOverride& o = overrides[i];
    // An override without a delay passes, since it keeps the computed one; a given delay of 0 or 1
    // is refused.
    if (o.delay_cs && *o.delay_cs < kMinDelayCs)
      return refuse(detail, "frame_overrides", "A frame delay must be at least 20 ms");
    // Each override is compared with those before it, so the list need not be sorted, at a cost
    // that grows with the square of its length. framesSet edits only the first override it finds
    // for a time, so a second one would be missed.
    for (size_t j = 0; j < i; ++j)
      if (overrides[j].time == o.time) return refuse(detail, "frame_overrides", "Duplicate frame edit");
  }
  return {};
}

base::Status checkAssets(const List<Asset>& assets, base::ErrorDetail& detail) {
  for (size_t i = 0; i < assets.size; ++i) {
    const Asset& a = assets[i];
    // Comes before the other rules because their messages name the asset by its id; without one,
    // only its position can point to it.
    if (a.id.empty()) return refuse(detail, "assets", "Asset ", i, " has no id");
    if (repeatsEarlierId(assets, i)) return refuse(detail, "assets", "Duplicate asset id ", a.id);
    if (a.width == 0 || a.height == 0) return refuse(detail, "assets", "Asset ", a.id, " has no size");
    // A duration of 0 is accepted.
    if (a.duration < 0) return refuse(detail, "assets", "Asset ", a.id, " has a negative duration");
  }
  return {};
}

// Each track's id rules, then every clip of that track, before the next track.
base::Status checkTracks(const Model& model, base::ErrorDetail& detail) {
  const List<Track>& tracks = model.tracks;
  for (size_t t = 0; t < tracks.size; ++t) {
    if (tracks[t].id.empty()) return refuse(detail, "tracks", "Track ", t, " has no id");
    if (repeatsEarlierId(tracks, t)) return refuse(detail, "tracks", "Duplicate track id ", tracks[t].id);
    // A clip error on an early track is therefore reported before an empty or repeated id on a
    // later one.
    for (size_t c = 0; c < tracks[t].clips.size; ++c) ZT_TRY(checkClip(model, t, c, detail));
  }
  return {};
}

// A transition's track and clips are the edit operations' concern, not validation's.
base::Status checkTransitions(const List<Transition>& transitions, base::ErrorDetail& detail) {
  for (size_t i = 0; i < transitions.size; ++i) {
    const Transition& tr = transitions[i];
    if (tr.id.empty()) return refuse(detail, "transitions", "A transition has no id");
    if (repeatsEarlierId(transitions, i))
      return refuse(detail, "transitions", "Duplicate transition id ", tr.id);
    // Only the lower bound is tested. A duration longer than the clips allow passes here and is
    // shortened by activeTransitions when drawn.
    if (tr.duration < 1) return refuse(detail, "transition.duration", "A transition needs a duration");
    // The colour must be valid for every kind of transition, not just the dip that draws it.
    if (!isColour(tr.color)) return refuse(detail, "transition.color", "The dip colour must be #RRGGBBAA");
  }
  return {};
}

}  // namespace

bool isColour(std::string_view text) {
  // Accepts #RRGGBB as well as #RRGGBBAA. The length is tested first, so text[0] is not read from
  // an empty text.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (base::hexValue(text[i]) < 0) return false;
  return true;
}

// Only the first failure is reported: a model with a canvas 10 pixels wide and two tracks sharing
// an id is refused for its canvas alone. Moving a line here changes which error the caller sees.
base::Status check(const Model& model, base::ErrorDetail& detail) {
  ZT_TRY(checkCanvas(model.canvas, detail));
  ZT_TRY(checkOutput(model.output, detail));
  ZT_TRY(checkFrameOverrides(model.frame_overrides, detail));
  ZT_TRY(checkAssets(model.assets, detail));
  ZT_TRY(checkTracks(model, detail));
  ZT_TRY(checkTransitions(model.transitions, detail));
  return {};
}

}  // namespace zt::project::validate
