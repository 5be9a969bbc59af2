// BlendColourFormulasSimd: the whole-colour blend formulas (hue, saturation, color, luminosity, darker
// and lighter colour) in vectors, for BlendFormulasSimd.cpp's rows, which describes the kernels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Render/BlendColourFormulasSimd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "Engine/SnapshotBlendMode.h"
#include "Render/BlendFormulasSimd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {
namespace {

// Non-separable modes: whole colours.
HWY_INLINE VF lum(DF d, const VF* c) {
  // The weights add up to 1, so adding one amount to all three channels raises the luminosity by
  // that amount; setLum's shift depends on it.
  return hn::MulAdd(hn::Set(d, 0.3f), c[0],
                    hn::MulAdd(hn::Set(d, 0.59f), c[1], hn::Mul(hn::Set(d, 0.11f), c[2])));
}
HWY_INLINE VF highest(const VF* c) { return hn::Max(hn::Max(c[0], c[1]), c[2]); }
HWY_INLINE VF lowest(const VF* c) { return hn::Min(hn::Min(c[0], c[1]), c[2]); }

// The colour c + (l − lum(c)) brought into [0, 1] around its luminosity.
HWY_INLINE void setLum(DF d, const VF* c, VF l, VF* out) {
  const VF shift = hn::Sub(l, lum(d, c));
  for (int i = 0; i < 3; ++i) out[i] = hn::Add(c[i], shift);
  // Here lo is the luminosity after the shift and low the smallest channel. Both corrections below
  // use these values, measured before either is applied.
  const VF lo = lum(d, out), low = lowest(out), high = highest(out);
  const MF under = hn::And(low<hn::Zero(d), hn::Sub(lo, low)> hn::Zero(d));
  const MF over = hn::And(high > one(d), hn::Sub(high, lo) > hn::Zero(d));
  // Both divisions run in every lane, even by zero for a grey; the masks drop such lanes. Example:
  // c = (0.9, 0.2, 0.1) has luminosity 0.399, and l = 0.8 shifts it to (1.301, 0.601, 0.501);
  // overScale = 0.2 / 0.501 ≈ 0.399 then pulls it to about (1, 0.721, 0.681), still of luminosity
  // 0.8.
  const VF underScale = hn::Div(lo, hn::Sub(lo, low));
  const VF overScale = hn::Div(hn::Sub(one(d), lo), hn::Sub(high, lo));
  for (int i = 0; i < 3; ++i) {
    VF v = out[i];
    v = hn::IfThenElse(under, hn::MulAdd(hn::Sub(v, lo), underScale, lo), v);
    v = hn::IfThenElse(over, hn::MulAdd(hn::Sub(v, lo), overScale, lo), v);
    out[i] = curves::unit(d, v);
  }
}

// The colour's hue with saturation s: its largest channel s, its smallest 0, the middle between.
HWY_INLINE void setSat(const VF* c, VF s, VF* out) {
  const VF high = highest(c), low = lowest(c);
  const MF spread = high > low;
  const VF scale = hn::Div(s, hn::Sub(high, low));
  // One scale places all three channels without sorting them: (0.8, 0.4, 0.2) with s = 0.3 scales
  // by 0.5 to (0.3, 0.1, 0). A grey has no spread and would divide by zero, so it becomes black.
  for (int i = 0; i < 3; ++i) out[i] = hn::IfThenElseZero(spread, hn::Mul(hn::Sub(c[i], low), scale));
}

struct Hue {
  static HWY_INLINE void apply(DF d, const VF* b, const VF* s, VF* out) {
    VF t[3];
    // Saturation is set first because that moves the luminosity, which setLum then brings to the
    // backdrop's. A grey source ends as a grey of that luminosity.
    setSat(s, hn::Sub(highest(b), lowest(b)), t);
    setLum(d, t, lum(d, b), out);
  }
};
struct Saturation {
  static HWY_INLINE void apply(DF d, const VF* b, const VF* s, VF* out) {
    VF t[3];
    setSat(b, hn::Sub(highest(s), lowest(s)), t);
    setLum(d, t, lum(d, b), out);
  }
};
struct Color {
  static HWY_INLINE void apply(DF d, const VF* b, const VF* s, VF* out) { setLum(d, s, lum(d, b), out); }
};
struct Luminosity {
  static HWY_INLINE void apply(DF d, const VF* b, const VF* s, VF* out) { setLum(d, b, lum(d, s), out); }
};
HWY_INLINE VF total(const VF* c) { return hn::Add(hn::Add(c[0], c[1]), c[2]); }
struct DarkerColor {
  static HWY_INLINE void apply(DF, const VF* b, const VF* s, VF* out) {
    // Plain sums of the encoded channels, without lum's weights. One mask serves all three
    // channels, so a pixel takes one colour whole; equal sums keep the backdrop.
    const MF source = total(s) < total(b);
    for (int i = 0; i < 3; ++i) out[i] = hn::IfThenElse(source, s[i], b[i]);
  }
};
struct LighterColor {
  static HWY_INLINE void apply(DF, const VF* b, const VF* s, VF* out) {
    const MF source = total(s) > total(b);
    for (int i = 0; i < 3; ++i) out[i] = hn::IfThenElse(source, s[i], b[i]);
  }
};

}  // namespace

// FormulaRow hands over the six modes listed here; for another mode the row stays as it was.
void ColourFormulaRow(uint32_t mode, float* destination, const float* source, int count) {
  using snapshot::Blend;
  switch (static_cast<Blend>(mode)) {
    case Blend::hue:
      return blendRowOf<Hue>(destination, source, count);
    case Blend::saturation:
      return blendRowOf<Saturation>(destination, source, count);
    case Blend::color:
      return blendRowOf<Color>(destination, source, count);
    case Blend::luminosity:
      return blendRowOf<Luminosity>(destination, source, count);
    case Blend::darkerColor:
      return blendRowOf<DarkerColor>(destination, source, count);
    case Blend::lighterColor:
      return blendRowOf<LighterColor>(destination, source, count);
    default:
      break;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace zoetra
HWY_AFTER_NAMESPACE();
