// BlendContrastFormulasSimd: the dodge, burn and light blend formulas (color dodge and burn, overlay,
// soft, hard, vivid, linear and pin light, hard mix) in vectors, for BlendFormulasSimd.cpp's rows, which
// describes the kernels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Render/BlendContrastFormulasSimd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "Engine/SnapshotBlendMode.h"
#include "Render/BlendFormulasSimd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {
namespace {

// Separable modes, one channel at a time over encoded backdrop b and source s, each within [0, 1].
struct HardLight {
  // Both branches are worked out and the mask picks one. They meet at s = 0.5, where each gives b;
  // b = 0.4 with s = 0.75 gives screen(0.4, 0.5) = 0.7.
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF s2 = twice(s);
    return hn::IfThenElse(s <= half(d), hn::Mul(b, s2), screen(b, hn::Sub(s2, one(d))));
  }
};
struct Overlay {
  // The arguments are swapped, so the backdrop chooses between multiplying and screening.
  static HWY_INLINE VF apply(DF d, VF b, VF s) { return HardLight::apply(d, s, b); }
};
struct ColorDodge {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF quotient = hn::Min(one(d), hn::Div(b, hn::Sub(one(d), s)));
    // A source of 1 divides by zero above, so those lanes take 1 instead. The backdrop test is
    // outermost: 0 stays 0 even under a source of 1.
    return hn::IfThenElseZero(b > hn::Zero(d), hn::IfThenElse(s >= one(d), one(d), quotient));
  }
};
struct ColorBurn {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF burnt = hn::Sub(one(d), hn::Min(one(d), hn::Div(hn::Sub(one(d), b), s)));
    // A source of 0 divides by zero above and gives 0 here, unless the backdrop is 1, which wins.
    // Otherwise b = 0.8 with s = 0.4 gives 1 − 0.2 / 0.4 = 0.5.
    return hn::IfThenElse(b >= one(d), one(d), hn::IfThenElseZero(s > hn::Zero(d), burnt));
  }
};
struct SoftLight {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF s2 = twice(s);
    const VF darker = hn::NegMulAdd(hn::Mul(hn::Sub(one(d), s2), b), hn::Sub(one(d), b), b);
    const VF low =
        hn::Mul(hn::MulAdd(hn::MulAdd(hn::Set(d, 16.0f), b, hn::Set(d, -12.0f)), b, hn::Set(d, 4.0f)), b);
    // The polynomial and the root meet at b = 0.25, where both are 0.5, so the curve has no jump.
    // With s = 0.75 that backdrop becomes 0.25 + 0.5 · 0.25 = 0.375.
    const VF lift = hn::IfThenElse(b <= hn::Set(d, 0.25f), low, hn::Sqrt(b));
    const VF lighter = hn::MulAdd(hn::Sub(s2, one(d)), hn::Sub(lift, b), b);
    return hn::IfThenElse(s <= half(d), darker, lighter);
  }
};
struct VividLight {
  static HWY_INLINE VF apply(DF d, VF b, VF s) {
    const VF s2 = twice(s);
    // Each half of the source range is stretched to [0, 1]. The formula not chosen may get a value
    // outside it, such as 1.6 for burn at s = 0.8, but its result is dropped.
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
    // At s = 0.25 a backdrop above 0.5 is lowered to 0.5; at s = 0.75 one below 0.5 is raised to
    // it.
    return hn::IfThenElse(s <= half(d), hn::Min(b, s2), hn::Max(b, hn::Sub(s2, one(d))));
  }
};
struct HardMix {
  // A sum of exactly 1 counts as reached, so b = s = 0.5 gives 1.
  static HWY_INLINE VF apply(DF d, VF b, VF s) { return hn::IfThenElseZero(hn::Add(b, s) >= one(d), one(d)); }
};

}  // namespace

// PerChannel turns each one-channel formula into the three-channel form blendRowOf calls. A mode
// not listed leaves destination unchanged.
void ContrastFormulaRow(uint32_t mode, float* destination, const float* source, int count) {
  using snapshot::Blend;
  switch (static_cast<Blend>(mode)) {
    case Blend::overlay:
      return blendRowOf<PerChannel<Overlay>>(destination, source, count);
    case Blend::colorDodge:
      return blendRowOf<PerChannel<ColorDodge>>(destination, source, count);
    case Blend::colorBurn:
      return blendRowOf<PerChannel<ColorBurn>>(destination, source, count);
    case Blend::softLight:
      return blendRowOf<PerChannel<SoftLight>>(destination, source, count);
    case Blend::hardLight:
      return blendRowOf<PerChannel<HardLight>>(destination, source, count);
    case Blend::vividLight:
      return blendRowOf<PerChannel<VividLight>>(destination, source, count);
    case Blend::linearLight:
      return blendRowOf<PerChannel<LinearLight>>(destination, source, count);
    case Blend::pinLight:
      return blendRowOf<PerChannel<PinLight>>(destination, source, count);
    case Blend::hardMix:
      return blendRowOf<PerChannel<HardMix>>(destination, source, count);
    default:
      break;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace zoetra
HWY_AFTER_NAMESPACE();
