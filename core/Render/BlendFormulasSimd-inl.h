// The frame of the blend formulas' vector kernels (BlendFormulasSimd.cpp, BlendContrastFormulasSimd.cpp,
// BlendColourFormulasSimd.cpp): one vector of pixels through a formula mode, and a row of them. Included once
// per instruction set Highway targets, like the sRGB curves.
#if defined(ZOETRA_RENDER_BLEND_FORMULAS_SIMD_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZOETRA_RENDER_BLEND_FORMULAS_SIMD_INL_H_
#undef ZOETRA_RENDER_BLEND_FORMULAS_SIMD_INL_H_
#else
#define ZOETRA_RENDER_BLEND_FORMULAS_SIMD_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Render/SRGBCurves-inl.h"

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {

// The formulas are split over three sources so that none takes long to compile: the rows of the
// dodge, burn and light modes (color dodge and burn, overlay, soft, hard, vivid, linear and pin light,
// hard mix) in BlendContrastFormulasSimd.cpp, of the whole-colour modes (hue, saturation, color,
// luminosity, darker and lighter colour) in BlendColourFormulasSimd.cpp.
void ContrastFormulaRow(uint32_t mode, float* destination, const float* source, int count);
void ColourFormulaRow(uint32_t mode, float* destination, const float* source, int count);

namespace {

namespace hn = hwy::HWY_NAMESPACE;
using curves::DF;
using curves::VF;
using MF = hn::Mask<DF>;

HWY_INLINE VF one(DF d) { return hn::Set(d, 1.0f); }
HWY_INLINE VF half(DF d) { return hn::Set(d, 0.5f); }
HWY_INLINE VF twice(VF v) { return hn::Add(v, v); }
// Screen's formula, which hard light builds on too.
HWY_INLINE VF screen(VF b, VF s) { return hn::NegMulAdd(b, s, hn::Add(b, s)); }

// A separable formula applied channel by channel.
template <class Mode>
struct PerChannel {
  static HWY_INLINE void apply(DF d, const VF* b, const VF* s, VF* out) {
    for (int c = 0; c < 3; ++c) out[c] = Mode::apply(d, b[c], s[c]);
  }
};

// One vector of pixels: Co = Cs(1 − αb) + Cb(1 − αs) + αs·αb·decode(B), αo = αs + αb − αs·αb, with
// the plain kernels' cases: a transparent source leaves the backdrop, over a transparent backdrop
// the source is drawn as over nothing, and both opaque give the formula's colour alone.
template <class Mode>
HWY_INLINE void blendPixels(DF d, float* destination, const float* source) {
  const VF zero = hn::Zero(d);
  VF s[4], b[4];
  hn::LoadInterleaved4(d, source, s[0], s[1], s[2], s[3]);
  const MF shown = s[3] > zero;
  if (hn::AllFalse(d, shown)) return;
  hn::LoadInterleaved4(d, destination, b[0], b[1], b[2], b[3]);
  const VF as = s[3], ab = b[3];
  const MF opaque = hn::And(as >= one(d), ab >= one(d));
  const bool allOpaque = hn::AllTrue(d, opaque);
  VF cs[3], cb[3], blended[3];
  if (allOpaque) {
    for (int c = 0; c < 3; ++c) {
      cs[c] = curves::encode(d, s[c]);
      cb[c] = curves::encode(d, b[c]);
    }
  } else {
    const VF inverseS = hn::IfThenElse(opaque, one(d), hn::Div(one(d), as));
    const VF inverseB = hn::IfThenElse(opaque, one(d), hn::Div(one(d), ab));
    for (int c = 0; c < 3; ++c) {
      cs[c] = curves::encode(d, hn::Mul(s[c], inverseS));
      cb[c] = curves::encode(d, hn::Mul(b[c], inverseB));
    }
  }
  Mode::apply(d, cb, cs, blended);
  for (int c = 0; c < 3; ++c) blended[c] = curves::decode(d, blended[c]);
  if (allOpaque) {
    hn::StoreInterleaved4(blended[0], blended[1], blended[2], one(d), d, destination);
    return;
  }
  const MF visible = ab > zero;
  const VF keepS = hn::Sub(one(d), as), keepB = hn::Sub(one(d), ab), both = hn::Mul(as, ab);
  VF out[4];
  for (int c = 0; c < 3; ++c) {
    const VF general = hn::MulAdd(both, blended[c], hn::MulAdd(b[c], keepS, hn::Mul(s[c], keepB)));
    const VF over = hn::MulAdd(b[c], keepS, s[c]);
    out[c] = hn::IfThenElse(visible, hn::IfThenElse(opaque, blended[c], general), over);
  }
  out[3] = hn::IfThenElse(visible, hn::IfThenElse(opaque, one(d), hn::Sub(hn::Add(as, ab), both)),
                          hn::MulAdd(ab, keepS, as));
  for (int c = 0; c < 4; ++c) out[c] = hn::IfThenElse(shown, out[c], b[c]);
  hn::StoreInterleaved4(out[0], out[1], out[2], out[3], d, destination);
}

// The last, partial vector goes through the same call as the whole ones, on padded copies: one
// inlined copy of the formula per mode and instruction set instead of two halves the compile time.
template <class Mode>
void blendRowOf(float* destination, const float* source, int count) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  constexpr size_t kVector = 4 * hn::MaxLanes(DF());
  float lastBackdrop[kVector] = {}, lastSource[kVector] = {};
  for (int i = 0; i < count; i += lanes) {
    const int rest = std::min(count - i, lanes);
    const size_t bytes = sizeof(float) * 4 * static_cast<size_t>(rest);
    float* backdrop = destination + 4 * i;
    const float* drawn = source + 4 * i;
    if (rest < lanes) {
      std::memcpy(lastBackdrop, backdrop, bytes);
      std::memcpy(lastSource, drawn, bytes);
      backdrop = lastBackdrop;
      drawn = lastSource;
    }
    blendPixels<Mode>(d, backdrop, drawn);
    if (rest < lanes) std::memcpy(destination + 4 * i, lastBackdrop, bytes);
  }
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace zoetra
HWY_AFTER_NAMESPACE();

#endif  // ZOETRA_RENDER_BLEND_FORMULAS_SIMD_INL_H_
