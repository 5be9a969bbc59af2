// Keyframe interpolation, the cubic Bezier timing curve and the clip value call of the C interface.
#include "project/keyframes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "project/handle.h"
#include "project/timeline.h"

namespace zt::project::keyframes {

namespace {

float bezierPoint(float s, float p1, float p2) {
  float r = 1.0f - s;
  return 3.0f * r * r * s * p1 + 3.0f * r * s * s * p2 + s * s * s;
}

float bezierSlope(float s, float x1, float x2) {
  float r = 1.0f - s;
  return 3.0f * r * r * x1 + 6.0f * r * s * (x2 - x1) + 3.0f * s * s * (1.0f - x2);
}

// The curve parameter s with X(s) = u.
//
// Newton's method converges in two or three steps on the usual timing curves, but stalls where
// the curve is flat in x (X' near 0, e.g. x1 = 0 at the start) and can jump out of 0 … 1 on steep
// ones. Bisection from a fresh start is slow but cannot fail, because X rises monotonically on
// 0 … 1 once x1 and x2 lie in 0 … 1. Its weak spot is precision: 40 halvings give about 1e-12 in
// s, far finer than float32 resolves, so the last s is simply taken.
float solveX(float x1, float x2, float u) {
  constexpr float kTolerance = 1e-6f;
  float s = u;
  bool converged = false;
  for (int step = 0; step < 8; ++step) {
    float error = bezierPoint(s, x1, x2) - u;
    if (std::fabs(error) < kTolerance) {
      converged = true;
      break;
    }
    if (step == 7) break;
    float slope = bezierSlope(s, x1, x2);
    if (std::fabs(slope) < kTolerance) break;
    s -= error / slope;
    if (!(s >= 0.0f && s <= 1.0f)) break;  // also catches not-a-number
  }
  if (converged) return s;

  float lo = 0.0f;
  float hi = 1.0f;
  s = u;
  for (int round = 0; round < 40; ++round) {
    float x = bezierPoint(s, x1, x2);
    if (std::fabs(x - u) < kTolerance) break;
    if (x < u)
      lo = s;
    else
      hi = s;
    s = (lo + hi) / 2.0f;
  }
  return s;
}

// (a − b) of two int64 times, exact however far apart they lie, as float32.
float difference(Time a, Time b) { return static_cast<float>(static_cast<__int128>(a) - b); }

}  // namespace

float cubicBezier(float x1, float y1, float x2, float y2, float u) {
  if (u <= 0.0f) return 0.0f;
  if (u >= 1.0f) return 1.0f;
  x1 = std::clamp(x1, 0.0f, 1.0f);
  x2 = std::clamp(x2, 0.0f, 1.0f);
  return bezierPoint(solveX(x1, x2, u), y1, y2);
}

float shape(Interp interp, const Vec4& bezier, float u) {
  switch (interp) {
    case Interp::Linear:
      return u;
    case Interp::Hold:
      return 0.0f;
    case Interp::EaseIn:
      return cubicBezier(kEaseIn, u);
    case Interp::EaseOut:
      return cubicBezier(kEaseOut, u);
    case Interp::EaseInOut:
      return cubicBezier(kEaseInOut, u);
    case Interp::Bezier:
      return cubicBezier(bezier, u);
  }
  return u;
}

std::optional<float> value(const List<Keyframe>& keyframes, KeyProperty property, Time lt) {
  const Keyframe* prev = nullptr;
  const Keyframe* next = nullptr;
  for (const Keyframe& k : keyframes) {
    if (k.property != property) continue;
    if (k.t <= lt) {
      if (prev == nullptr || k.t >= prev->t) prev = &k;  // the last of equal times
    } else if (next == nullptr || k.t < next->t) {
      next = &k;  // the first of equal times
    }
  }
  if (prev == nullptr && next == nullptr) return std::nullopt;
  if (prev == nullptr) return next->value;
  if (next == nullptr) return prev->value;
  float u = difference(lt, prev->t) / difference(next->t, prev->t);
  return prev->value + (next->value - prev->value) * shape(prev->interp, prev->bezier, u);
}

}  // namespace zt::project::keyframes

extern "C" int32_t zt_project_clip_value(const ZtProject* project, const uint8_t* clip_id, size_t id_len,
                                         uint8_t property, int64_t time, float* out) {
  using namespace zt::project;
  const Model& model = project->model;
  std::string_view id(reinterpret_cast<const char*>(clip_id), clip_id == nullptr ? 0 : id_len);
  std::optional<ClipPos> pos = Model::findClip(model.tracks, id);
  if (!pos || property > static_cast<uint8_t>(KeyProperty::Reveal)) return ZT_INVALID;
  const Clip& clip = model.tracks[pos->track].clips[pos->clip];
  auto key = static_cast<KeyProperty>(property);
  if (std::optional<float> keyed = keyframes::value(clip.keyframes, key, clipTime(clip, time).lt)) {
    *out = *keyed;
    return ZT_OK;
  }
  switch (key) {
    case KeyProperty::X:
      *out = clip.transform.x;
      break;
    case KeyProperty::Y:
      *out = clip.transform.y;
      break;
    case KeyProperty::Scale:
      *out = clip.transform.scale;
      break;
    case KeyProperty::Rotation:
      *out = clip.transform.rotation;
      break;
    case KeyProperty::Opacity:
      *out = static_cast<float>(clip.opacity_pct);
      break;
    case KeyProperty::Reveal:
      *out = 1.0f;
      break;
  }
  return ZT_OK;
}
