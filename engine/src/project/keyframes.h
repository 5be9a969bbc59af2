// Keyframe interpolation of a clip's six animated properties and the cubic Bezier timing curve.
#pragma once

#include <optional>

#include "project/model.h"

namespace zt::project::keyframes {

// The value of one property at clip-local time lt, unclamped; nothing when the property has no
// keyframe. The list need not be sorted: among keyframes at one time the last in list order ends
// the segment before it and the first starts the one after it. Pure; allocates nothing.
std::optional<float> value(const List<Keyframe>& keyframes, KeyProperty property, Time lt);

// The timing curve from (0, 0) to (1, 1) through (x1, y1) and (x2, y2), at u; 0 for u ≤ 0 and 1
// for u ≥ 1. x1 and x2 are clamped to 0 … 1; y1 and y2 may overshoot. All float32.
float cubicBezier(float x1, float y1, float x2, float y2, float u);
inline float cubicBezier(const Vec4& points, float u) {
  return cubicBezier(points[0], points[1], points[2], points[3], u);
}

// The named curves that keyframe segments, animation eases and transitions share.
inline constexpr Vec4 kEaseIn{0.42f, 0.0f, 1.0f, 1.0f};
inline constexpr Vec4 kEaseOut{0.0f, 0.0f, 0.58f, 1.0f};
inline constexpr Vec4 kEaseInOut{0.42f, 0.0f, 0.58f, 1.0f};

// The shaped progress of a segment of the given interpolation (bezier uses the control points).
float shape(Interp interp, const Vec4& bezier, float u);

}  // namespace zt::project::keyframes
