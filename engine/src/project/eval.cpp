// Layer evaluation: one clip's layer at a time, and the walk over tracks that zt_project_eval runs.
#include "project/eval.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "project/animate.h"
#include "project/handle.h"
#include "project/keyframes.h"
#include "project/timeline.h"
#include "project/transition_layers.h"

namespace zt::project::eval {

namespace {

// Works out the layers to draw at time t. evaluate walks the visible tracks and their clips in
// list order, leaves clips named by an active transition to transitionLayers and sends the others
// that cover t through clipLayer. There place and opacity combine the clip's own values with
// keyframes and animations, the content size and source time are found, and setMatrix turns size
// and placement into the layer's matrix. A clip with nothing to draw yields no layer instead of an
// error.
constexpr float kMinScale = 0.001f;

// Position, scale and rotation of a clip after its keyframes and animations, and the animation
// scale and opacity factors that the layer reports or applies.
struct Placement {
  float x = 0.5f;
  float y = 0.5f;
  float scale = 1;
  float rotation = 0;
  float motionScale = 1;
  float opacityFactor = 1;
};

// Keyframed values replace those of the transform; animations are then applied on top of the
// result, so the order of the two steps matters.
Placement place(const Clip& clip, const ClipTime& ct) {
  Placement pl{clip.transform.x, clip.transform.y, clip.transform.scale, clip.transform.rotation};
  const List<Keyframe>& keys = clip.keyframes;
  if (auto v = keyframes::value(keys, KeyProperty::X, ct.lt)) pl.x = *v;
  if (auto v = keyframes::value(keys, KeyProperty::Y, ct.lt)) pl.y = *v;
  if (auto v = keyframes::value(keys, KeyProperty::Scale, ct.lt)) pl.scale = std::max(*v, kMinScale);
  if (auto v = keyframes::value(keys, KeyProperty::Rotation, ct.lt)) pl.rotation = *v;

  animate::Pose pose = animate::clipPose(clip, ct.dur, ct.lt);
  // An animation can bring the factor to 0, as a pop of amount 1 does at its start; the floor
  // keeps the matrix from collapsing to zero size.
  pl.motionScale = std::max(pose.m, kMinScale);
  pl.opacityFactor = std::clamp(pose.f, 0.0f, 1.0f);
  // Motion does not move or scale an adjustment, but its opacity factor still counts.
  if (!clip.adjust) {
    pl.x += pose.dx;
    pl.y += pose.dy;
    pl.scale = std::max(pl.scale * pl.motionScale, kMinScale);
    pl.rotation += pose.dr;
  }
  return pl;
}

float opacity(const Clip& clip, const ClipTime& ct, float animationFactor) {
  float percent = static_cast<float>(clip.opacity_pct);
  if (auto v = keyframes::value(clip.keyframes, KeyProperty::Opacity, ct.lt)) percent = *v;
  double o = std::clamp(percent, 0.0f, 100.0f) / 100.0;
  // The fades multiply where they overlap: at lt 30 of dur 100, a fade-in of 60 and a fade-out of
  // 100 give 0.5 × 0.7 = 0.35.
  if (clip.fade_in > 0 && ct.lt < clip.fade_in)
    o *= static_cast<double>(ct.lt) / static_cast<double>(clip.fade_in);
  // The remaining time counts the current flick, so the last moment keeps a little opacity.
  Time remaining = ct.dur - ct.lt;
  if (clip.fade_out > 0 && remaining < clip.fade_out)
    o *= static_cast<double>(remaining) / static_cast<double>(clip.fade_out);
  return animationFactor * static_cast<float>(o);
}

// Media time shown at clip-local time local (unclamped): playing, reversed, wrapped or frozen.
Time sourceTime(const Clip& clip, const Asset& asset, Time local) {
  if (asset.kind == AssetKind::Image) return 0;
  const Time d = asset.duration;
  // The duration is an exclusive end, so the last moment is one less; an empty asset gives 0.
  const Time last = std::max<Time>(d, 1) - 1;
  // A freeze is decided first, so speed, reversal and GIF looping have no effect on it.
  if (clip.freeze) return std::clamp<Time>(*clip.freeze, 0, last);
  const Time so = sourceOffset(clip.speed_pct, local);
  if (asset.kind == AssetKind::Gif) {
    if (!clip.animate || d <= 0) return 0;
    // The sum is taken in 128 bits so that it cannot overflow. A remainder keeps the sign of its
    // dividend, so with d = 100 a position of -20 is brought round to 80.
    __int128 wrapped = (static_cast<__int128>(clip.source_in) + so) % d;
    return static_cast<Time>(wrapped < 0 ? wrapped + d : wrapped);
  }
  // source_out is exclusive, so reversed play starts one before it: with source_out 500, offset 20
  // shows 479. Positions outside the media hold its first or last moment.
  __int128 s = clip.reverse ? static_cast<__int128>(clip.source_out) - 1 - so
                            : static_cast<__int128>(clip.source_in) + so;
  return static_cast<Time>(std::clamp<__int128>(s, 0, last));
}

// The content size in canvas pixels before the clip's own scale.
struct Size {
  double w = 0;
  double h = 0;
};

std::optional<Size> mediaSize(const Clip& clip, const Asset& asset, double cw, double ch) {
  if (clip.fit == Fit::Stretch) return Size{cw, ch};
  double sw = static_cast<double>(clip.crop.w) * asset.width;
  double sh = static_cast<double>(clip.crop.h) * asset.height;
  // The negated test also rejects NaN, and nothing past it divides by zero.
  if (!(sw > 0 && sh > 0) || !std::isfinite(sw) || !std::isfinite(sh)) return std::nullopt;
  // On a 1000 × 500 canvas, 500 × 500 content has ratios 2 and 1: Fill takes 2 and covers the
  // canvas, otherwise 1 keeps all of it visible.
  double k = clip.fit == Fit::Fill ? std::max(cw / sw, ch / sh) : std::min(cw / sw, ch / sh);
  return Size{sw * k, sh * k};
}

// Maps the unit square so that the content (w × h, scaled and turned about its centre) is centred
// at (x·CW, y·CH). The resting placement skips the trigonometry so that it stays exact.
void setMatrix(ZtLayer& layer, const Placement& pl, Size size, double cw, double ch) {
  double a, b, c, d;
  if (pl.x == 0.5f && pl.y == 0.5f && pl.scale == 1.0f && pl.rotation == 0.0f) {
    a = size.w, b = 0, c = 0, d = size.h;
  } else {
    double theta = static_cast<double>(pl.rotation) * std::numbers::pi / 180.0;
    double cs = std::cos(theta) * pl.scale;
    double sn = std::sin(theta) * pl.scale;
    a = cs * size.w, b = sn * size.w, c = -sn * size.h, d = cs * size.h;
  }
  // (a, b) and (c, d) are the content's two edges; taking off half of each puts its centre on the
  // target. Resting 400 × 200 content on a 1000 × 500 canvas starts at (300, 150).
  double m[6] = {a, b, c, d, pl.x * cw - (a + c) / 2.0, pl.y * ch - (b + d) / 2.0};
  for (int i = 0; i < 6; ++i) layer.transform[i] = static_cast<float>(m[i]);
}

}  // namespace

// Sets the fields whose neutral value is not 0. Opacity stays 0, so the caller has to fill it in.
ZtLayer blankLayer(size_t trackIndex, size_t clipIndex) {
  ZtLayer layer{};
  layer.asset_index = ZT_NO_ASSET;
  layer.track_index = static_cast<uint32_t>(trackIndex);
  layer.clip_index = static_cast<uint32_t>(clipIndex);
  layer.src_rect[2] = layer.src_rect[3] = 1.0f;
  layer.mask[0] = layer.mask[1] = -1e9f;
  layer.mask[2] = layer.mask[3] = 1e9f;
  layer.reveal = 1.0f;
  layer.motion_scale = 1.0f;
  return layer;
}

// Does not check that t lies inside the clip; evaluate does so before calling. Both indices must
// be valid.
std::optional<ZtLayer> clipLayer(const Model& model, size_t trackIndex, size_t clipIndex, Time t) {
  const Clip& clip = model.tracks[trackIndex].clips[clipIndex];
  const double cw = model.canvas.width;
  const double ch = model.canvas.height;
  const ClipTime ct = clipTime(clip, t);
  const Placement pl = place(clip, ct);

  ZtLayer layer = blankLayer(trackIndex, clipIndex);
  layer.blend = static_cast<uint32_t>(clip.blend);
  layer.opacity = opacity(clip, ct, pl.opacityFactor);

  if (clip.adjust) {
    layer.kind = ZT_LAYER_ADJUSTMENT;
    layer.source_time = ct.lt;
    // The other matrix entries stay 0, which maps the unit square onto the whole canvas.
    layer.transform[0] = static_cast<float>(cw);
    layer.transform[3] = static_cast<float>(ch);
    return layer;
  }

  Size size;
  if (clip.text) {
    if (clip.text->width == 0 || clip.text->height == 0) return std::nullopt;
    layer.kind = ZT_LAYER_CAPTION;
    layer.source_time = ct.lt;
    if (auto v = keyframes::value(clip.keyframes, KeyProperty::Reveal, ct.lt))
      layer.reveal = std::clamp(*v, 0.0f, 1.0f);
    // Text is already measured in canvas pixels, so no fit is applied.
    size = {static_cast<double>(clip.text->width), static_cast<double>(clip.text->height)};
  } else {
    std::optional<size_t> assetIndex = Model::findAsset(model.assets, clip.asset);
    if (!assetIndex) return std::nullopt;
    const Asset& asset = model.assets[*assetIndex];
    std::optional<Size> fitted = mediaSize(clip, asset, cw, ch);
    if (!fitted) return std::nullopt;
    size = *fitted;
    layer.kind = static_cast<uint32_t>(asset.kind);  // video, image and gif share their numbers
    layer.asset_index = static_cast<uint32_t>(*assetIndex);
    // Takes the unclamped local time, since sourceTime does its own wrapping and clamping.
    layer.source_time = sourceTime(clip, asset, ct.local);
    layer.src_rect[0] = clip.crop.x;
    layer.src_rect[1] = clip.crop.y;
    layer.src_rect[2] = clip.crop.w;
    layer.src_rect[3] = clip.crop.h;
  }
  setMatrix(layer, pl, size, cw, ch);
  layer.motion_scale = pl.motionScale;
  return layer;
}

size_t evaluate(const Model& model, Time t, ZtLayer* out, size_t capacity) {
  LayerSink sink{out, capacity};
  for (size_t ti = 0; ti < model.tracks.size; ++ti) {
    const Track& track = model.tracks[ti];
    if (track.hidden) continue;
    const ActiveTransitions active = activeTransitions(model, ti, t);
    for (size_t ci = 0; ci < track.clips.size; ++ci) {
      // Both clips of the pair skip the normal path, or the one covering t would be drawn twice.
      if (const ActiveTransition* transition = active.naming(ci)) {
        // The transition draws both of its clips, in place of the clip before the cut.
        if (transition->pair.left == ci) transitionLayers(model, ti, *transition, t, sink);
        continue;
      }
      std::optional<ClipExtent> extent = clipExtent(track.clips[ci]);
      // The end is exclusive: of two clips meeting at 100, only the second is drawn at t = 100.
      if (!extent || t < extent->start || t >= extent->end) continue;
      if (std::optional<ZtLayer> layer = clipLayer(model, ti, ci, t)) sink.push(*layer);
    }
  }
  return sink.count;
}

}  // namespace zt::project::eval

extern "C" size_t zt_project_eval(const ZtProject* project, int64_t time, ZtLayer* out, size_t capacity) {
  return zt::project::eval::evaluate(project->model, time, out, capacity);
}
