// BlendFormulasSimd: the formulas of BlendKernels.cpp (whose sheet describes them) in vectors, each row
// in one pass: both pixels loaded, unpremultiplied and encoded, the formula, its result decoded and
// mixed by both alphas, the backdrop stored, all in registers. A group of pixels that are all opaque
// (the common case) skips the divisions and the mix. The last pixels of a row are padded with
// transparent ones, which change nothing, to a whole vector. This source holds the separable modes and
// the dispatch; the whole-colour modes are in BlendColourFormulasSimd.cpp.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Render/BlendFormulasSimd.cpp"
#include "Render/BlendFormulasSimd.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "Engine/SnapshotBlend.h"
#include "Render/BlendFormulasSimd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {
namespace {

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
    case Blend::saturation:
    case Blend::color:
    case Blend::luminosity:
      return ColourFormulaRow(mode, destination, source, count);
    case Blend::linearBurn:
      return blendRowOf<PerChannel<LinearBurn>>(destination, source, count);
    case Blend::darkerColor:
      return ColourFormulaRow(mode, destination, source, count);
    case Blend::linearDodge:
      return blendRowOf<PerChannel<LinearDodge>>(destination, source, count);
    case Blend::lighterColor:
      return ColourFormulaRow(mode, destination, source, count);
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
