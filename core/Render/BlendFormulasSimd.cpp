// BlendFormulasSimd: the formulas of BlendKernels.cpp (whose sheet describes them) in vectors, each row
// in one pass: both pixels loaded, unpremultiplied and encoded, the formula, its result decoded and
// mixed by both alphas, the backdrop stored, all in registers. A group of pixels that are all opaque
// (the common case) skips the divisions and the mix. The last pixels of a row are padded with
// transparent ones, which change nothing, to a whole vector.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Render/BlendFormulasSimd.cpp"
#include "Render/BlendFormulasSimd.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#include "Engine/SnapshotBlend.h"
#include "Render/SRGBCurves-inl.h"

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using curves::DF;
using curves::VF;
using MF = hn::Mask<DF>;

HWY_INLINE VF one(DF d) { return hn::Set(d, 1.0f); }
HWY_INLINE VF half(DF d) { return hn::Set(d, 0.5f); }
HWY_INLINE VF twice(VF v) { return hn::Add(v, v); }

// Separable modes, one channel at a time over encoded backdrop b and source s, each within [0, 1].
struct Multiply {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::Mul(b, s); }
};
struct Screen {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::NegMulAdd(b, s, hn::Add(b, s)); }
};
struct HardLight {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF s2 = twice(s);
    return hn::IfThenElse(s <= half(d), hn::Mul(b, s2), Screen::apply(d, b, hn::Sub(s2, one(d))));
  }
};
struct Overlay {
  static HWY_INLINE VF apply(DF d, VF b, VF s) { return HardLight::apply(d, s, b); }
};
struct Darken {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::Min(b, s); }
};
struct Lighten {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::Max(b, s); }
};
struct ColorDodge {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF quotient = hn::Min(one(d), hn::Div(b, hn::Sub(one(d), s)));
    return hn::IfThenElseZero(b > hn::Zero(d), hn::IfThenElse(s >= one(d), one(d), quotient));
  }
};
struct ColorBurn {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF burnt = hn::Sub(one(d), hn::Min(one(d), hn::Div(hn::Sub(one(d), b), s)));
    return hn::IfThenElse(b >= one(d), one(d), hn::IfThenElseZero(s > hn::Zero(d), burnt));
  }
};
struct SoftLight {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF s2 = twice(s);
    const VF darker = hn::NegMulAdd(hn::Mul(hn::Sub(one(d), s2), b), hn::Sub(one(d), b), b);
    const VF low =
        hn::Mul(hn::MulAdd(hn::MulAdd(hn::Set(d, 16.0f), b, hn::Set(d, -12.0f)), b, hn::Set(d, 4.0f)), b);
    const VF lift = hn::IfThenElse(b <= hn::Set(d, 0.25f), low, hn::Sqrt(b));
    const VF lighter = hn::MulAdd(hn::Sub(s2, one(d)), hn::Sub(lift, b), b);
    return hn::IfThenElse(s <= half(d), darker, lighter);
  }
};
struct Difference {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::Abs(hn::Sub(b, s)); }
};
struct Exclusion {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::NegMulAdd(twice(b), s, hn::Add(b, s)); }
};
struct LinearBurn {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    return hn::Max(hn::Zero(d), hn::Sub(hn::Add(b, s), one(d)));
  }
};
struct LinearDodge {
  static HWY_INLINE VF apply(DF d, VF b, VF s) { return hn::Min(one(d), hn::Add(b, s)); }
};
struct VividLight {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF s2 = twice(s);
    return hn::IfThenElse(s <= half(d), ColorBurn::apply(d, b, s2),
                          ColorDodge::apply(d, b, hn::Sub(s2, one(d))));
  }
};
struct LinearLight {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    return curves::unit(d, hn::Add(b, hn::Sub(twice(s), one(d))));
  }
};
struct PinLight {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF s2 = twice(s);
    return hn::IfThenElse(s <= half(d), hn::Min(b, s2), hn::Max(b, hn::Sub(s2, one(d))));
  }
};
struct HardMix {
  static HWY_INLINE VF apply(DF d, VF b, VF s) { return hn::IfThenElseZero(hn::Add(b, s) >= one(d), one(d)); }
};
struct Subtract {
  static HWY_INLINE VF apply(DF d, VF b, VF s) { return hn::Max(hn::Zero(d), hn::Sub(b, s)); }
};
struct Divide {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF quotient = hn::Min(one(d), hn::Div(b, s));
    return hn::IfThenElse(s > hn::Zero(d), quotient, hn::IfThenElseZero(b > hn::Zero(d), one(d)));
  }
};

// A separable formula applied channel by channel.
template <class Mode>
struct PerChannel {
  static HWY_INLINE void apply(DF d, const VF* b, const VF* s, VF* out) {
    for (int c = 0; c < 3; ++c) out[c] = Mode::apply(d, b[c], s[c]);
  }
};

// Non-separable modes: whole colours.
HWY_INLINE VF lum(DF d, const VF* c) {
  return hn::MulAdd(hn::Set(d, 0.3f), c[0],
                    hn::MulAdd(hn::Set(d, 0.59f), c[1], hn::Mul(hn::Set(d, 0.11f), c[2])));
}
HWY_INLINE VF highest(const VF* c) { return hn::Max(hn::Max(c[0], c[1]), c[2]); }
HWY_INLINE VF lowest(const VF* c) { return hn::Min(hn::Min(c[0], c[1]), c[2]); }

// The colour c + (l − lum(c)) brought into [0, 1] around its luminosity.
HWY_INLINE void setLum(DF d, const VF* c, VF l, VF* out) {
  const VF shift = hn::Sub(l, lum(d, c));
  for (int i = 0; i < 3; ++i) out[i] = hn::Add(c[i], shift);
  const VF lo = lum(d, out), low = lowest(out), high = highest(out);
  const MF under = hn::And(low<hn::Zero(d), hn::Sub(lo, low)> hn::Zero(d));
  const MF over = hn::And(high > one(d), hn::Sub(high, lo) > hn::Zero(d));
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
  for (int i = 0; i < 3; ++i) out[i] = hn::IfThenElseZero(spread, hn::Mul(hn::Sub(c[i], low), scale));
}

struct Hue {
  static HWY_INLINE void apply(DF d, const VF* b, const VF* s, VF* out) {
    VF t[3];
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

template <class Mode>
void blendRowOf(float* destination, const float* source, int count) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int i = 0;
  for (; i + lanes <= count; i += lanes) blendPixels<Mode>(d, destination + 4 * i, source + 4 * i);
  const int rest = std::min(count - i, lanes);
  if (rest <= 0) return;
  constexpr size_t kVector = 4 * hn::MaxLanes(DF());
  float lastBackdrop[kVector] = {}, lastSource[kVector] = {};
  const size_t bytes = sizeof(float) * 4 * static_cast<size_t>(rest);
  std::memcpy(lastBackdrop, destination + 4 * i, bytes);
  std::memcpy(lastSource, source + 4 * i, bytes);
  blendPixels<Mode>(d, lastBackdrop, lastSource);
  std::memcpy(destination + 4 * i, lastBackdrop, bytes);
}

}  // namespace

void FormulaRow(uint32_t mode, float* destination, const float* source, int count) {
  using snapshot::Blend;
  switch (static_cast<Blend>(mode)) {
    case Blend::multiply:
      return blendRowOf<PerChannel<Multiply>>(destination, source, count);
    case Blend::screen:
      return blendRowOf<PerChannel<Screen>>(destination, source, count);
    case Blend::overlay:
      return blendRowOf<PerChannel<Overlay>>(destination, source, count);
    case Blend::darken:
      return blendRowOf<PerChannel<Darken>>(destination, source, count);
    case Blend::lighten:
      return blendRowOf<PerChannel<Lighten>>(destination, source, count);
    case Blend::colorDodge:
      return blendRowOf<PerChannel<ColorDodge>>(destination, source, count);
    case Blend::colorBurn:
      return blendRowOf<PerChannel<ColorBurn>>(destination, source, count);
    case Blend::softLight:
      return blendRowOf<PerChannel<SoftLight>>(destination, source, count);
    case Blend::hardLight:
      return blendRowOf<PerChannel<HardLight>>(destination, source, count);
    case Blend::difference:
      return blendRowOf<PerChannel<Difference>>(destination, source, count);
    case Blend::exclusion:
      return blendRowOf<PerChannel<Exclusion>>(destination, source, count);
    case Blend::hue:
      return blendRowOf<Hue>(destination, source, count);
    case Blend::saturation:
      return blendRowOf<Saturation>(destination, source, count);
    case Blend::color:
      return blendRowOf<Color>(destination, source, count);
    case Blend::luminosity:
      return blendRowOf<Luminosity>(destination, source, count);
    case Blend::linearBurn:
      return blendRowOf<PerChannel<LinearBurn>>(destination, source, count);
    case Blend::darkerColor:
      return blendRowOf<DarkerColor>(destination, source, count);
    case Blend::linearDodge:
      return blendRowOf<PerChannel<LinearDodge>>(destination, source, count);
    case Blend::lighterColor:
      return blendRowOf<LighterColor>(destination, source, count);
    case Blend::vividLight:
      return blendRowOf<PerChannel<VividLight>>(destination, source, count);
    case Blend::linearLight:
      return blendRowOf<PerChannel<LinearLight>>(destination, source, count);
    case Blend::pinLight:
      return blendRowOf<PerChannel<PinLight>>(destination, source, count);
    case Blend::hardMix:
      return blendRowOf<PerChannel<HardMix>>(destination, source, count);
    case Blend::subtract:
      return blendRowOf<PerChannel<Subtract>>(destination, source, count);
    case Blend::divide:
      return blendRowOf<PerChannel<Divide>>(destination, source, count);
    case Blend::normal:
    case Blend::dissolve:
      break;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace zoetra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zoetra {

HWY_EXPORT(FormulaRow);

BlendFormulaRow chosenBlendFormulaRow() { return &HWY_DYNAMIC_DISPATCH(FormulaRow); }

}  // namespace zoetra
#endif  // HWY_ONCE
