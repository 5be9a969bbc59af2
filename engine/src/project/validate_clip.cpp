// Validation of one clip, from its caption to its place on the track.
#include "project/timeline.h"
#include "project/validate_rules.h"

namespace zt::project::validate {

namespace {

constexpr Time kTenMinutes = 600 * kFlicksPerSecond;

bool hasVisibleByte(std::string_view text) {
  return text.find_first_not_of(" \t\n\r") != std::string_view::npos;
}

base::Status checkCaption(const Text& text, base::ErrorDetail& detail) {
  if (!hasVisibleByte(text.string)) return refuse(detail, "text.string", "Captions must have text");
  if (!within(text.size, 4, 2000))
    return refuse(detail, "text.size", "Text size must be between 4 and 2000 pixels");
  if (!isColour(text.color) || !isColour(text.stroke.color) || !isColour(text.shadow.color) ||
      !isColour(text.box.color))
    return refuse(detail, "text.color", "Text colours must be #RRGGBBAA");
  // The box padding may reach 500 and its radius has no upper bound, whatever the message says.
  if (!within(text.stroke.width, 0, 200) || !within(text.shadow.radius, 0, 200) ||
      !within(text.box.padding, 0, 500) || !(text.box.radius >= 0))
    return refuse(detail, "text.style", "Stroke, shadow and box sizes must be between 0 and 200 pixels");
  if (!within(text.line_spacing, 0.5f, 4))
    return refuse(detail, "text.line_spacing", "Line spacing must be between 0.5 and 4");
  if (text.weight < 100 || text.weight > 1000)
    return refuse(detail, "text.weight", "Font weight must be between 100 and 1000");
  if (!within(text.letter_spacing, -0.5f, 2))
    return refuse(detail, "text.letter_spacing", "Letter spacing must be between -0.5 and 2 em");
  return {};
}

// Fades must fit the timeline duration, which needs speed_pct; a speed of 0 has no duration and is
// left to the clip speed rule. The duration and the clip's end must also be storable as times,
// since everything that reads the model adds them in 64 bits.
bool fadesFit(const Clip& clip) {
  if (clip.speed_pct == 0) return true;
  WideTime duration = exactTimelineDuration(clip.source_in, clip.source_out, clip.speed_pct);
  WideTime end = static_cast<WideTime>(clip.start) + duration;
  return clip.fade_in >= 0 && clip.fade_out >= 0 &&
         static_cast<WideTime>(clip.fade_in) + clip.fade_out <= duration && fitsTime(duration) &&
         fitsTime(end);
}

base::Status checkPlacement(const Clip& clip, base::ErrorDetail& detail) {
  const Transform& tf = clip.transform;
  if (!within(tf.scale, 0.01f, 100))
    return refuse(detail, "clip.transform", "Scale must be between 1% and 10000%");
  if (!finiteWithin(tf.x, 100) || !finiteWithin(tf.y, 100) || !finiteWithin(tf.rotation, 36'000))
    return refuse(detail, "clip.transform", "The position or rotation is out of range");
  for (const Keyframe& key : clip.keyframes) {
    if (!finiteWithin(key.value, 100'000))
      return refuse(detail, "clip.keyframes", "A keyframe value is out of range");
    for (float b : key.bezier)
      if (!std::isfinite(b)) return refuse(detail, "clip.keyframes", "A keyframe curve is out of range");
  }
  if (!fadesFit(clip)) return refuse(detail, "clip.fade", "Fades must fit inside the clip");
  return {};
}

base::Status checkFilters(const List<Filter>& filters, base::ErrorDetail& detail) {
  for (size_t i = 0; i < filters.size; ++i) {
    const Filter& f = filters[i];
    if (!finiteWithin(f.amount, 10'000))
      return refuse(detail, "clip.filters", "A filter amount is out of range");
    for (float p : f.params)
      if (!finiteWithin(p, 10'000)) return refuse(detail, "clip.filters", "A filter setting is out of range");
    if (!isColour(f.color) || !isColour(f.color2))
      return refuse(detail, "clip.filters", "Filter colours must be #RRGGBBAA");
    if (repeatsEarlierId(filters, i)) return refuse(detail, "clip.filters", "Duplicate filter id ", f.id);
  }
  return {};
}

base::Status checkAnimations(const List<Animation>& animations, base::ErrorDetail& detail) {
  constexpr std::string_view kPath = "clip.animations";
  for (size_t i = 0; i < animations.size; ++i) {
    const Animation& a = animations[i];
    if (a.id.empty()) return refuse(detail, kPath, "An animation has no id");
    if (repeatsEarlierId(animations, i)) return refuse(detail, kPath, "Duplicate animation id ", a.id);
    if (a.duration < 1 || a.duration > kTenMinutes)
      return refuse(detail, kPath, "An animation must last between a moment and 10 minutes");
    if (a.delay < 0 || a.delay > kTenMinutes || a.gap < 0 || a.gap > kTenMinutes)
      return refuse(detail, kPath, "Animation delays and gaps must be between 0 and 10 minutes");
    if (!within(a.amount, 0, 10))
      return refuse(detail, kPath, "An animation's amount must be between 0 and 10");
    if (!finiteWithin(a.angle, 3600)) return refuse(detail, kPath, "A light's angle is out of range");
    if (!within(a.width, 0.01f, 4))
      return refuse(detail, kPath, "A light's width must be between 1% and 400%");
    if (!within(a.softness, 0, 1))
      return refuse(detail, kPath, "A light's softness must be between 0% and 100%");
    if (!isColour(a.color)) return refuse(detail, kPath, "A light's colour must be #RRGGBBAA");
  }
  return {};
}

base::Status checkMask(const Mask& mask, base::ErrorDetail& detail) {
  if (!within(mask.feather, 0, 500))
    return refuse(detail, "clip.mask", "Feather must be between 0 and 500 pixels");
  for (float r : mask.rect)
    if (!std::isfinite(r)) return refuse(detail, "clip.mask", "The mask shape is out of range");
  return {};
}

bool cropFits(const Crop& crop) {
  // The sums are taken in float32, like the bounds, so a crop written back from float32 passes.
  float right = crop.x + crop.w;
  float bottom = crop.y + crop.h;
  return crop.x >= 0 && crop.y >= 0 && crop.w >= 0.01f && crop.h >= 0.01f && right <= 1.0001f &&
         bottom <= 1.0001f;
}

// [start, end) of a clip whose speed is not 0, exact for any stored times.
struct WideExtent {
  WideTime start;
  WideTime end;
};
WideExtent wideExtent(const Clip& clip) {
  return {clip.start, clip.start + exactTimelineDuration(clip.source_in, clip.source_out, clip.speed_pct)};
}

// Overlap: the clip is compared with every earlier clip of the track, whatever their times.
// Earlier clips passed the speed rule, and this one just did, so no duration divides by zero.
base::Status checkOverlap(const Track& track, size_t index, base::ErrorDetail& detail) {
  const Clip& clip = track.clips[index];
  WideExtent a = wideExtent(clip);
  for (size_t j = 0; j < index; ++j) {
    const Clip& earlier = track.clips[j];
    WideExtent b = wideExtent(earlier);
    if (a.start < b.end && b.start < a.end)
      return refuse(detail, "tracks.clips", "Clips ", clip.id, " and ", earlier.id, " overlap on track ",
                    track.id);
  }
  return {};
}

// A clip id must differ from that of every other clip of the project. Every clip examined before
// this one already passed that test against all clips, this one included, so only the clips not
// yet examined can still repeat its id: the rest of this track and the later tracks.
bool repeatsLaterClipId(const List<Track>& tracks, size_t track, size_t index) {
  const Str id = tracks[track].clips[index].id;
  for (size_t t = track; t < tracks.size; ++t) {
    const List<Clip>& clips = tracks[t].clips;
    for (size_t c = t == track ? index + 1 : 0; c < clips.size; ++c)
      if (clips[c].id == id) return true;
  }
  return false;
}

base::Status checkMediaAndTrack(const Model& model, size_t track, size_t index, base::ErrorDetail& detail) {
  const Track& tr = model.tracks[track];
  const Clip& clip = tr.clips[index];
  if (clip.adjust && (clip.text || !clip.asset.empty()))
    return refuse(detail, "clip.adjust", "An adjustment clip has no media");
  // Captions and adjustment clips are never looked up; their asset may name anything.
  const Asset* asset = nullptr;
  if (!clip.adjust && !clip.text) {
    std::optional<size_t> found = Model::findAsset(model.assets, clip.asset);
    if (!found) return refuse(detail, "tracks.clips", "Clip ", clip.id, " refers to a missing asset");
    asset = &model.assets[*found];
  }
  if (clip.start < 0) return refuse(detail, "tracks.clips", "Clip ", clip.id, " starts before zero");
  if (!cropFits(clip.crop))
    return refuse(detail, "clip.crop", "The crop must stay inside the video and keep at least 1 % of it");
  if (clip.source_in < 0 || clip.source_out <= clip.source_in)
    return refuse(detail, "tracks.clips", "Clip ", clip.id, " has an empty source range");
  if (clip.speed_pct < 25 || clip.speed_pct > 400)
    return refuse(detail, "clip.speed_pct", "Clip speed must be between 25% and 400%");
  if (clip.opacity_pct > 100)
    return refuse(detail, "clip.opacity_pct", "Clip opacity must be between 0% and 100%");
  if (asset != nullptr && asset->kind == AssetKind::Video && clip.source_out > asset->duration)
    return refuse(detail, "tracks.clips", "Clip ", clip.id, " runs past the end of its media");
  ZT_TRY(checkOverlap(tr, index, detail));
  if (repeatsLaterClipId(model.tracks, track, index))
    return refuse(detail, "tracks.clips", "Duplicate clip id ", clip.id);
  return {};
}

}  // namespace

base::Status checkClip(const Model& model, size_t track, size_t index, base::ErrorDetail& detail) {
  const Clip& clip = model.tracks[track].clips[index];
  if (clip.text) ZT_TRY(checkCaption(*clip.text, detail));
  ZT_TRY(checkPlacement(clip, detail));
  ZT_TRY(checkFilters(clip.filters, detail));
  ZT_TRY(checkAnimations(clip.animations, detail));
  if (clip.mask) ZT_TRY(checkMask(*clip.mask, detail));
  return checkMediaAndTrack(model, track, index, detail);
}

}  // namespace zt::project::validate
