// The scalar helpers of the pixel kernels: values kept to [0, 1] and the smooth step between edges.
#pragma once

namespace zoetra {

// `v` within [0, 1]; NaN gives 0.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 0 below `edge0`, 1 above `edge1` and Hermite-smooth between; a step at `edge0` when the edges meet
// or cross.
inline float smoothstep(float edge0, float edge1, float x) {
  if (edge1 <= edge0) return x < edge0 ? 0.0f : 1.0f;
  const float t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace zoetra
