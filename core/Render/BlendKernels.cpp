// Blend kernels: the formulas of every blend mode and the row loops that apply them, one pixel at a
// time (the SIMD table's versions, in BlendFormulasSimd.cpp, follow this sheet).
//
// Formula sheet. Cs, Cb: source and backdrop colour, linear light, premultiplied; αs, αb their alphas.
//   normal:     Co = Cs + Cb(1 − αs)
//   others:     Co = Cs(1 − αb) + Cb(1 − αs) + αs·αb·decode(B(cb, cs)),   αo = αs + αb − αs·αb
// where cs = encode(Cs/αs), cb = encode(Cb/αb): B works on unpremultiplied sRGB-encoded values, as
// people expect from picture editors (50 % grey is neutral for overlay, soft and hard light), and
// its result is decoded back to linear light. Every value below is kept within [0, 1].
//   multiply     cb·cs                       screen       cb + cs − cb·cs
//   overlay      hardLight(cs, cb)           darken       min(cb, cs)          lighten  max(cb, cs)
//   colorDodge   0 if cb = 0; else 1 if cs = 1; else min(1, cb / (1 − cs))
//   colorBurn    1 if cb = 1; else 0 if cs = 0; else 1 − min(1, (1 − cb) / cs)
//   softLight    cs ≤ ½: cb − (1 − 2cs)·cb·(1 − cb);  else cb + (2cs − 1)(D(cb) − cb),
//                D(cb) = ((16cb − 12)cb + 4)cb for cb ≤ ¼, else √cb
//   hardLight    cs ≤ ½: cb·2cs;  else screen(cb, 2cs − 1)
//   difference   |cb − cs|                   exclusion    cb + cs − 2cb·cs
//   hue          setLum(setSat(cs, sat(cb)), lum(cb))    saturation  setLum(setSat(cb, sat(cs)), lum(cb))
//   color        setLum(cs, lum(cb))                     luminosity  setLum(cb, lum(cs))
//                with lum = 0.3r + 0.59g + 0.11b, sat = max − min, and setLum clipping into [0, 1]
//                around the luminosity (the W3C compositing definitions)
//   dissolve     where a fixed hash of the canvas pixel is below αs the source is drawn opaque
//                (Co = Cs/αs, αo = 1); elsewhere the backdrop stays
//   linearBurn   max(0, cb + cs − 1)         linearDodge  min(1, cb + cs)
//   darkerColor  cs if r + g + b of cs < that of cb, else cb
//   lighterColor cs if r + g + b of cs > that of cb, else cb
//   vividLight   cs ≤ ½: colorBurn(cb, 2cs);  else colorDodge(cb, 2cs − 1)
//   linearLight  cb + 2cs − 1                pinLight     cs ≤ ½: min(cb, 2cs);  else max(cb, 2cs − 1)
//   hardMix      1 if cb + cs ≥ 1, else 0    subtract     max(0, cb − cs)
//   divide       cs = 0: 0 if cb = 0, else 1;  else min(1, cb / cs)
#include "Render/BlendKernels.h"

#include <algorithm>
#include <cmath>

#include "Render/RowKernels.h"
#include "Render/SRGB.h"
#include "Render/UnitMath.h"

namespace zoetra {

namespace {

// Separable modes: one channel at a time.
struct Multiply {
  static float apply(float cb, float cs) { return cb * cs; }
};
struct Screen {
  static float apply(float cb, float cs) { return cb + cs - cb * cs; }
};
struct HardLight {
  static float apply(float cb, float cs) {
    return cs <= 0.5f ? cb * 2.0f * cs : Screen::apply(cb, 2.0f * cs - 1.0f);
  }
};
struct Overlay {
  static float apply(float cb, float cs) { return HardLight::apply(cs, cb); }
};
struct Darken {
  static float apply(float cb, float cs) { return std::min(cb, cs); }
};
struct Lighten {
  static float apply(float cb, float cs) { return std::max(cb, cs); }
};
struct ColorDodge {
  static float apply(float cb, float cs) {
    if (cb <= 0.0f) return 0.0f;
    if (cs >= 1.0f) return 1.0f;
    return std::min(1.0f, cb / (1.0f - cs));
  }
};
struct ColorBurn {
  static float apply(float cb, float cs) {
    if (cb >= 1.0f) return 1.0f;
    if (cs <= 0.0f) return 0.0f;
    return 1.0f - std::min(1.0f, (1.0f - cb) / cs);
  }
};
struct SoftLight {
  static float apply(float cb, float cs) {
    if (cs <= 0.5f) return cb - (1.0f - 2.0f * cs) * cb * (1.0f - cb);
    const float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(cb);
    return cb + (2.0f * cs - 1.0f) * (d - cb);
  }
};
struct Difference {
  static float apply(float cb, float cs) { return std::fabs(cb - cs); }
};
struct Exclusion {
  static float apply(float cb, float cs) { return cb + cs - 2.0f * cb * cs; }
};
struct LinearBurn {
  static float apply(float cb, float cs) { return std::max(0.0f, cb + cs - 1.0f); }
};
struct LinearDodge {
  static float apply(float cb, float cs) { return std::min(1.0f, cb + cs); }
};
struct VividLight {
  static float apply(float cb, float cs) {
    return cs <= 0.5f ? ColorBurn::apply(cb, 2.0f * cs) : ColorDodge::apply(cb, 2.0f * cs - 1.0f);
  }
};
struct LinearLight {
  static float apply(float cb, float cs) { return clamp01(cb + 2.0f * cs - 1.0f); }
};
struct PinLight {
  static float apply(float cb, float cs) {
    return cs <= 0.5f ? std::min(cb, 2.0f * cs) : std::max(cb, 2.0f * cs - 1.0f);
  }
};
struct HardMix {
  static float apply(float cb, float cs) { return cb + cs >= 1.0f ? 1.0f : 0.0f; }
};
struct Subtract {
  static float apply(float cb, float cs) { return std::max(0.0f, cb - cs); }
};
struct Divide {
  static float apply(float cb, float cs) {
    if (cs <= 0.0f) return cb <= 0.0f ? 0.0f : 1.0f;
    return std::min(1.0f, cb / cs);
  }
};

// Non-separable modes: whole colours.
inline float lum(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }
inline float sat(const float* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

inline void clipColor(float* c) {
  const float l = lum(c);
  const float low = std::min({c[0], c[1], c[2]});
  const float high = std::max({c[0], c[1], c[2]});
  if (low < 0.0f && l - low > 0.0f) {
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * l / (l - low);
  }
  if (high > 1.0f && high - l > 0.0f) {
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * (1.0f - l) / (high - l);
  }
  for (int i = 0; i < 3; ++i) c[i] = clamp01(c[i]);
}

inline void setLum(const float* c, float l, float* out) {
  const float d = l - lum(c);
  for (int i = 0; i < 3; ++i) out[i] = c[i] + d;
  clipColor(out);
}

inline void setSat(const float* c, float s, float* out) {
  int hi = 0, mid = 1, lo = 2;
  if (c[hi] < c[mid]) std::swap(hi, mid);
  if (c[mid] < c[lo]) std::swap(mid, lo);
  if (c[hi] < c[mid]) std::swap(hi, mid);
  if (c[hi] > c[lo]) {
    out[mid] = (c[mid] - c[lo]) * s / (c[hi] - c[lo]);
    out[hi] = s;
  } else {
    out[mid] = out[hi] = 0.0f;
  }
  out[lo] = 0.0f;
}

struct Hue {
  static void apply(const float* cb, const float* cs, float* out) {
    float t[3];
    setSat(cs, sat(cb), t);
    setLum(t, lum(cb), out);
  }
};
struct Saturation {
  static void apply(const float* cb, const float* cs, float* out) {
    float t[3];
    setSat(cb, sat(cs), t);
    setLum(t, lum(cb), out);
  }
};
struct Color {
  static void apply(const float* cb, const float* cs, float* out) { setLum(cs, lum(cb), out); }
};
struct Luminosity {
  static void apply(const float* cb, const float* cs, float* out) { setLum(cb, lum(cs), out); }
};
struct DarkerColor {
  static void apply(const float* cb, const float* cs, float* out) {
    const float* pick = cs[0] + cs[1] + cs[2] < cb[0] + cb[1] + cb[2] ? cs : cb;
    std::copy(pick, pick + 3, out);
  }
};
struct LighterColor {
  static void apply(const float* cb, const float* cs, float* out) {
    const float* pick = cs[0] + cs[1] + cs[2] > cb[0] + cb[1] + cb[2] ? cs : cb;
    std::copy(pick, pick + 3, out);
  }
};

// A separable formula applied channel by channel.
template <class Mode>
struct PerChannel {
  static void apply(const float* cb, const float* cs, float* out) {
    for (int i = 0; i < 3; ++i) out[i] = Mode::apply(cb[i], cs[i]);
  }
};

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

template <class Mode>
void formulaRow(float* d, const float* s, int count) {
  const srgb::Codec& codec = srgb::Codec::get();
  for (int i = 0; i < count; ++i, d += 4, s += 4) {
    if (!bothVisible(d, s)) continue;
    const float as = s[3], ab = d[3];
    const bool opaque = as >= 1.0f && ab >= 1.0f;
    const float inverseS = opaque ? 1.0f : 1.0f / as, inverseB = opaque ? 1.0f : 1.0f / ab;
    float cs[3], cb[3], blended[3];
    for (int c = 0; c < 3; ++c) {
      cs[c] = codec.encodeUnit(s[c] * inverseS);
      cb[c] = codec.encodeUnit(d[c] * inverseB);
    }
    Mode::apply(cb, cs, blended);
    for (int c = 0; c < 3; ++c) blended[c] = codec.decodeUnit(blended[c]);
    mixFormula(d, s, blended);
  }
}

// A fixed hash of the canvas pixel, in [0, 1): the same pixels dissolve in every frame.
inline float pixelHash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

void dissolveRow(float* d, const float* s, int count, int x, int y) {
  for (int i = 0; i < count; ++i, d += 4, s += 4) {
    const float as = s[3];
    if (!(as > 0.0f) || pixelHash(x + i, y) >= as) continue;
    const float inverse = 1.0f / as;
    for (int c = 0; c < 3; ++c) d[c] = clamp01(s[c] * inverse);
    d[3] = 1.0f;
  }
}

using RowFunction = void (*)(float*, const float*, int);

constexpr RowFunction kFormulaRows[blendModeCount] = {
    nullptr,  // normal has its own kernel
    formulaRow<PerChannel<Multiply>>,
    formulaRow<PerChannel<Screen>>,
    formulaRow<PerChannel<Overlay>>,
    formulaRow<PerChannel<Darken>>,
    formulaRow<PerChannel<Lighten>>,
    formulaRow<PerChannel<ColorDodge>>,
    formulaRow<PerChannel<ColorBurn>>,
    formulaRow<PerChannel<SoftLight>>,
    formulaRow<PerChannel<HardLight>>,
    formulaRow<PerChannel<Difference>>,
    formulaRow<PerChannel<Exclusion>>,
    formulaRow<Hue>,
    formulaRow<Saturation>,
    formulaRow<Color>,
    formulaRow<Luminosity>,
    nullptr,  // dissolve needs the pixel position
    formulaRow<PerChannel<LinearBurn>>,
    formulaRow<DarkerColor>,
    formulaRow<PerChannel<LinearDodge>>,
    formulaRow<LighterColor>,
    formulaRow<PerChannel<VividLight>>,
    formulaRow<PerChannel<LinearLight>>,
    formulaRow<PerChannel<PinLight>>,
    formulaRow<PerChannel<HardMix>>,
    formulaRow<PerChannel<Subtract>>,
    formulaRow<PerChannel<Divide>>,
};

}  // namespace

void blendRow(uint32_t mode, float* destination, const float* source, int count, int x, int y) {
  if (mode == snapshot::code(snapshot::Blend::dissolve)) {
    dissolveRow(destination, source, count, x, y);
    return;
  }
  if (mode == 0 || mode >= blendModeCount) {
    RowKernels::active().blendNormal(destination, source, count);
    return;
  }
  if (const auto formula = RowKernels::active().blendFormula)
    formula(mode, destination, source, count);
  else
    kFormulaRows[mode](destination, source, count);
}

}  // namespace zoetra
