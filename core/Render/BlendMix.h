// BlendMix: how a blend formula's colour and the two alphas make the composited pixel, one pixel at a
// time; the plain blend kernels and the plain row kernel share it.
#pragma once

namespace zoetra::blendmix {

// False once a transparent source (nothing changes) or a transparent backdrop (the source is drawn
// as over nothing) has been dealt with; true when the formula applies.
inline bool bothVisible(float* d, const float* s) {
  const float as = s[3];
  if (!(as > 0.0f)) return false;
  if (!(d[3] > 0.0f)) {
    for (int c = 0; c < 4; ++c) d[c] = s[c] + d[c] * (1.0f - as);
    return false;
  }
  return true;
}

// The pixel from the formula's colour, decoded to linear light, and both alphas:
// Co = Cs(1 − αb) + Cb(1 − αs) + αs·αb·B, αo = αs + αb − αs·αb.
inline void mixFormula(float* d, const float* s, const float* blended) {
  const float as = s[3], ab = d[3];
  if (as >= 1.0f && ab >= 1.0f) {
    // Both opaque (the common case): the result is the formula's colour alone.
    for (int c = 0; c < 3; ++c) d[c] = blended[c];
    d[3] = 1.0f;
    return;
  }
  const float both = as * ab;
  for (int c = 0; c < 3; ++c) d[c] = s[c] * (1.0f - ab) + d[c] * (1.0f - as) + both * blended[c];
  d[3] = as + ab - both;
}

}  // namespace zoetra::blendmix
