// The sRGB curves as vector polynomials, for the SIMD kernels: included once per instruction set
// Highway targets (the guard toggles with each target, Highway's pattern for such headers).
//
// Each curve is its straight segment below the knee and, above it, a Chebyshev fit (decode: degree
// 7 in the encoded value; encode: degree 6 in the fourth root of the linear value, where the curve is
// smooth) within 3e-6 of the exact curve, closer than the codec's tables' 2e-5.
#if defined(ZOETRA_RENDER_SRGB_CURVES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZOETRA_RENDER_SRGB_CURVES_INL_H_
#undef ZOETRA_RENDER_SRGB_CURVES_INL_H_
#else
#define ZOETRA_RENDER_SRGB_CURVES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {
namespace curves {

namespace hn = hwy::HWY_NAMESPACE;
using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

// x held within [0, 1], NaN as 0.
HWY_INLINE VF unit(DF d, VF x) { return hn::IfThenElseZero(x > hn::Zero(d), hn::Min(x, hn::Set(d, 1.0f))); }

// The polynomial with coefficients c[0] + c[1]·t + ..., by Horner's rule.
template <size_t kCount>
HWY_INLINE VF polynomial(DF d, VF t, const float (&c)[kCount]) {
  VF sum = hn::Set(d, c[kCount - 1]);
  for (size_t i = kCount - 1; i-- > 0;) sum = hn::MulAdd(sum, t, hn::Set(d, c[i]));
  return sum;
}

// The sRGB decode of encoded values (held within [0, 1] first) to linear light.
HWY_INLINE VF decode(DF d, VF encoded) {
  // ((e + 0.055) / 1.055)^2.4 on [0.04045, 1], in t = (2e − 1.04045) / 0.95955.
  static constexpr float kFit[] = {2.332422733e-01f,  4.668874741e-01f, 2.725508213e-01f,  3.036279604e-02f,
                                   -3.602090757e-03f, 8.558275294e-04f, -6.238653441e-04f, 3.279332013e-04f};
  const VF e = unit(d, encoded);
  const VF t = hn::MulAdd(e, hn::Set(d, 2.0f / 0.95955f), hn::Set(d, -1.04045f / 0.95955f));
  const VF curve = unit(d, polynomial(d, t, kFit));
  return hn::IfThenElse(e <= hn::Set(d, 0.04045f), hn::Mul(e, hn::Set(d, 1.0f / 12.92f)), curve);
}

// The sRGB encode of linear values (held within [0, 1] first).
HWY_INLINE VF encode(DF d, VF linear) {
  // 1.055·u^(5/3) − 0.055 for u = l^(1/4) on [0.0031308^(1/4), 1], in t = (2u − 1 − a) / (1 − a).
  static constexpr float kFit[] = {4.183896482e-01f, 4.871172607e-01f,  1.002609804e-01f, -6.810885388e-03f,
                                   1.373277046e-03f, -5.299273180e-04f, 2.007181756e-04f};
  constexpr float kLow = 0.2365450320f;
  const VF l = unit(d, linear);
  const VF u = hn::Sqrt(hn::Sqrt(l));
  const VF t = hn::MulAdd(u, hn::Set(d, 2.0f / (1.0f - kLow)), hn::Set(d, -(1.0f + kLow) / (1.0f - kLow)));
  const VF curve = unit(d, polynomial(d, t, kFit));
  return hn::IfThenElse(l <= hn::Set(d, 0.0031308f), hn::Mul(l, hn::Set(d, 12.92f)), curve);
}

}  // namespace curves
}  // namespace HWY_NAMESPACE
}  // namespace zoetra
HWY_AFTER_NAMESPACE();

#endif  // ZOETRA_RENDER_SRGB_CURVES_INL_H_
