// BlendFormulasSimd: the formulas of BlendKernels.cpp (whose sheet describes them) in vectors, each row
// in one pass: both pixels loaded, unpremultiplied and encoded, the formula, its result decoded and
// mixed by both alphas, the backdrop stored, all in registers. A group of pixels that are all opaque
// (the common case) skips the divisions and the mix. The last pixels of a row are padded with
// transparent ones, which change nothing, to a whole vector. This source holds the dispatch and the
// arithmetic separable modes; the dodge, burn and light modes are in BlendContrastFormulasSimd.cpp, the
// whole-colour modes in BlendColourFormulasSimd.cpp.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Render/BlendFormulasSimd.cpp"
#include "Render/BlendFormulasSimd.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "Engine/SnapshotBlendMode.h"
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
  static HWY_INLINE VF apply(DF, VF b, VF s) { return screen(b, s); }
};
struct Darken {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::Min(b, s); }
};
struct Lighten {
  static HWY_INLINE VF apply(DF, VF b, VF s) { return hn::Max(b, s); }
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
struct Subtract {
  static HWY_INLINE VF apply(DF d, VF b, VF s) { return hn::Max(hn::Zero(d), hn::Sub(b, s)); }
};
struct Divide {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF quotient = hn::Min(one(d), hn::Div(b, s));
    return hn::IfThenElse(s > hn::Zero(d), quotient, hn::IfThenElseZero(b > hn::Zero(d), one(d)));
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
    case Blend::darken:
      return blendRowOf<PerChannel<Darken>>(destination, source, count);
    case Blend::lighten:
      return blendRowOf<PerChannel<Lighten>>(destination, source, count);
    case Blend::difference:
      return blendRowOf<PerChannel<Difference>>(destination, source, count);
    case Blend::exclusion:
      return blendRowOf<PerChannel<Exclusion>>(destination, source, count);
    case Blend::linearBurn:
      return blendRowOf<PerChannel<LinearBurn>>(destination, source, count);
    case Blend::linearDodge:
      return blendRowOf<PerChannel<LinearDodge>>(destination, source, count);
    case Blend::subtract:
      return blendRowOf<PerChannel<Subtract>>(destination, source, count);
    case Blend::divide:
      return blendRowOf<PerChannel<Divide>>(destination, source, count);
    case Blend::overlay:
    case Blend::colorDodge:
    case Blend::colorBurn:
    case Blend::softLight:
    case Blend::hardLight:
    case Blend::vividLight:
    case Blend::linearLight:
    case Blend::pinLight:
    case Blend::hardMix:
      return ContrastFormulaRow(mode, destination, source, count);
    case Blend::hue:
    case Blend::saturation:
    case Blend::color:
    case Blend::luminosity:
    case Blend::darkerColor:
    case Blend::lighterColor:
      return ColourFormulaRow(mode, destination, source, count);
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
