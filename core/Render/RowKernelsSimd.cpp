// RowKernels' SIMD versions, compiled once per instruction set Highway targets and chosen at run time.
//
// The sRGB curves between the 8-bit boundaries are polynomials here (SRGBCurves-inl.h), not the
// codec's tables: a table needs a lookup per value, which vectors do no faster than plain code. The
// 8-bit decode keeps the exact table (looked up pixel by pixel, see LoadBgra), so 8-bit pixels read
// exactly as the plain code reads them; the 8-bit encode rounds the polynomial, which lands one step away
// from the exact rounding only for a value within a few millionths of a step's threshold. Pixels come in
// groups of a vector's lanes; a group the vector path does not cover (a translucent pixel among 8-bit ones)
// and the tail of a row go through the plain per-pixel code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Render/RowKernelsSimd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "Render/BlendFormulasSimd.h"
#include "Render/RowKernels.h"
#include "Render/SRGB.h"
#include "Render/SRGBCurves-inl.h"

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using curves::DF;
using curves::VF;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;

using curves::unit;

// One opaque BGRA8 pixel decoded by `decode` into R, G, B, 1.
HWY_INLINE void opaquePixel(const float* decode, const uint8_t* bgra, float* rgba) {
#if HWY_TARGET == HWY_SCALAR
  rgba[0] = decode[bgra[2]];
  rgba[1] = decode[bgra[1]];
  rgba[2] = decode[bgra[0]];
  rgba[3] = 1.0f;
#else
  const hn::Full128<float> d4;
  auto pixel = hn::InsertLane(hn::Set(d4, 1.0f), 0, decode[bgra[2]]);
  pixel = hn::InsertLane(pixel, 1, decode[bgra[1]]);
  pixel = hn::InsertLane(pixel, 2, decode[bgra[0]]);
  hn::StoreU(pixel, d4, rgba);
#endif
}

// Opaque pixels look their channels up one at a time, each pixel's four floats built in one 128-bit
// vector and stored at once; only the alphas are checked a vector at a time. No gathers: the first
// two Zen generations run them as long microcode sequences (by llvm-mca's model of the first, 55
// cycles for the three gathers and the interleaving of eight pixels against 30 for these lookups),
// and where gathers are fast (a fifth-generation Zen, AVX2 and AVX-512 alike) the lookups still
// measured a quarter faster.
void LoadBgra(const uint8_t* bgra, float* rgba, int count) {
  const DU du;
  const int lanes = static_cast<int>(hn::Lanes(du));
  const srgb::Codec& codec = srgb::Codec::get();
  const auto byte = hn::Set(du, 0xFFu);
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    uint32_t words[hn::MaxLanes(DU())];
    std::memcpy(words, bgra + 4 * i, sizeof(uint32_t) * static_cast<size_t>(lanes));
    if (hn::AllTrue(du, hn::ShiftRight<24>(hn::LoadU(du, words)) == byte)) {
      for (int k = i; k < i + lanes; ++k) opaquePixel(codec.decode8Table(), bgra + 4 * k, rgba + 4 * k);
    } else {
      for (int k = i; k < i + lanes; ++k) codec.load(bgra + 4 * k, rgba + 4 * k);
    }
  }
  for (; i < count; ++i) codec.load(bgra + 4 * i, rgba + 4 * i);
}

// Codec::encode8 of linear values: the encoded value rounded to the nearest of 255 steps.
HWY_INLINE hn::Vec<DI> encode8(DF d, VF linear) {
  const DI di;
  return hn::ConvertTo(di, hn::MulAdd(curves::encode(d, linear), hn::Set(d, 255.0f), hn::Set(d, 0.5f)));
}

void StoreBgra(const float* rgba, uint8_t* bgra, int count) {
  const DF d;
  const DU du;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    VF r, g, b, a;
    hn::LoadInterleaved4(d, rgba + 4 * i, r, g, b, a);
    if (hn::AllTrue(d, a >= hn::Set(d, 1.0f))) {
      const auto blue = hn::BitCast(du, encode8(d, b));
      const auto green = hn::BitCast(du, encode8(d, g));
      const auto red = hn::BitCast(du, encode8(d, r));
      const auto words = hn::Or(hn::Or(blue, hn::ShiftLeft<8>(green)),
                                hn::Or(hn::ShiftLeft<16>(red), hn::Set(du, 0xFF000000u)));
      uint32_t out[hn::MaxLanes(DU())];
      hn::StoreU(words, du, out);
      std::memcpy(bgra + 4 * i, out, sizeof(uint32_t) * static_cast<size_t>(lanes));
    } else {
      srgb::storeRow(rgba + 4 * i, bgra + 4 * i, lanes);
    }
  }
  srgb::storeRow(rgba + 4 * i, bgra + 4 * i, count - i);
}

void EncodeUnpremultiplied(const float* rgba, float* encoded, int count) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const VF one = hn::Set(d, 1.0f);
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    VF r, g, b, a;
    hn::LoadInterleaved4(d, rgba + 4 * i, r, g, b, a);
    const auto visible = a > hn::Zero(d);
    const VF alpha = hn::IfThenElseZero(visible, hn::Min(a, one));
    const VF inverse = hn::IfThenElse(alpha == one, one, hn::Div(one, alpha));
    r = hn::IfThenElseZero(visible, curves::encode(d, hn::Mul(r, inverse)));
    g = hn::IfThenElseZero(visible, curves::encode(d, hn::Mul(g, inverse)));
    b = hn::IfThenElseZero(visible, curves::encode(d, hn::Mul(b, inverse)));
    hn::StoreInterleaved4(r, g, b, alpha, d, encoded + 4 * i);
  }
  RowKernels::plain().encodeUnpremultiplied(rgba + 4 * i, encoded + 4 * i, count - i);
}

void DecodePremultiplied(const float* encoded, float* rgba, int count) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    VF r, g, b, a;
    hn::LoadInterleaved4(d, encoded + 4 * i, r, g, b, a);
    const VF alpha = unit(d, a);
    r = hn::Mul(curves::decode(d, r), alpha);
    g = hn::Mul(curves::decode(d, g), alpha);
    b = hn::Mul(curves::decode(d, b), alpha);
    hn::StoreInterleaved4(r, g, b, alpha, d, rgba + 4 * i);
  }
  RowKernels::plain().decodePremultiplied(encoded + 4 * i, rgba + 4 * i, count - i);
}

void AddScaled(float* out, const float* in, float weight, int count) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const VF w = hn::Set(d, weight);
  int i = 0;
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(hn::MulAdd(w, hn::LoadU(d, in + i), hn::LoadU(d, out + i)), d, out + i);
  for (; i < count; ++i) out[i] += weight * in[i];
}

// The four channels' sums of a vector holding whole pixels, added into `out`.
template <class D>
HWY_INLINE void addPixels(D d, hn::Vec<D> v, float* out) {
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(D()) > 4) {
    const hn::Half<D> half;
    addPixels(half, hn::Add(hn::LowerHalf(half, v), hn::UpperHalf(half, v)), out);
    return;
  }
#endif
  {
    float lanes[hn::MaxLanes(D())];
    hn::StoreU(v, d, lanes);
    for (size_t l = 0; l < hn::Lanes(d); ++l) out[l % 4] += lanes[l];
  }
}

void WeightedSums(const float* row, const int* first, const float* weights4, int span, int outputs,
                  float* out) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int width = 4 * span;
  if (lanes % 4 != 0 || width % lanes != 0)
    return RowKernels::plain().weightedSums(row, first, weights4, span, outputs, out);
  for (int o = 0; o < outputs; ++o, out += 4) {
    const float* texels = row + 4 * static_cast<ptrdiff_t>(first[o]);
    const float* weights = weights4 + static_cast<ptrdiff_t>(o) * width;
    VF sum = hn::Zero(d);
    for (int j = 0; j < width; j += lanes)
      sum = hn::MulAdd(hn::LoadU(d, texels + j), hn::LoadU(d, weights + j), sum);
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    addPixels(d, sum, out);
  }
}

void BlendNormal(float* destination, const float* source, int count) {
  const int floats = 4 * count;
  int i = 0;
#if HWY_TARGET != HWY_SCALAR
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const VF one = hn::Set(d, 1.0f);
  // Each 128-bit block holds one pixel; its alpha is broadcast across the block.
  for (; i + lanes <= floats; i += lanes) {
    const VF s = hn::LoadU(d, source + i);
    const VF keep = hn::Sub(one, hn::Broadcast<3>(s));
    hn::StoreU(hn::MulAdd(hn::LoadU(d, destination + i), keep, s), d, destination + i);
  }
#endif
  RowKernels::plain().blendNormal(destination + i, source + i, (floats - i) / 4);
}

void MapColours(float* encoded, int count, const float* m) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto row = [&](const VF& r, const VF& g, const VF& b, int k) {
    return hn::MulAdd(hn::Set(d, m[4 * k]), r,
                      hn::MulAdd(hn::Set(d, m[4 * k + 1]), g,
                                 hn::MulAdd(hn::Set(d, m[4 * k + 2]), b, hn::Set(d, m[4 * k + 3]))));
  };
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    VF r, g, b, a;
    hn::LoadInterleaved4(d, encoded + 4 * i, r, g, b, a);
    hn::StoreInterleaved4(row(r, g, b, 0), row(r, g, b, 1), row(r, g, b, 2), a, d, encoded + 4 * i);
  }
  RowKernels::plain().mapColours(encoded + 4 * i, count - i, m);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace zoetra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zoetra {

HWY_EXPORT(LoadBgra);
HWY_EXPORT(StoreBgra);
HWY_EXPORT(EncodeUnpremultiplied);
HWY_EXPORT(DecodePremultiplied);
HWY_EXPORT(AddScaled);
HWY_EXPORT(WeightedSums);
HWY_EXPORT(BlendNormal);
HWY_EXPORT(MapColours);

namespace {

// The table of the instruction set Highway has chosen.
RowKernels chosenTable() {
  return RowKernels{&HWY_DYNAMIC_DISPATCH(LoadBgra),
                    &HWY_DYNAMIC_DISPATCH(StoreBgra),
                    &HWY_DYNAMIC_DISPATCH(EncodeUnpremultiplied),
                    &HWY_DYNAMIC_DISPATCH(DecodePremultiplied),
                    &HWY_DYNAMIC_DISPATCH(AddScaled),
                    &HWY_DYNAMIC_DISPATCH(WeightedSums),
                    &HWY_DYNAMIC_DISPATCH(BlendNormal),
                    chosenBlendFormulaRow(),
                    &HWY_DYNAMIC_DISPATCH(MapColours),
                    true};
}

}  // namespace

const RowKernels& RowKernels::best() {
  static const RowKernels table = [] {
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    return chosenTable();
  }();
  return table;
}

std::vector<std::pair<std::string, RowKernels>> RowKernels::eachSimd() {
  std::vector<std::pair<std::string, RowKernels>> tables;
  std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  std::sort(targets.begin(), targets.end(), std::greater<>());  // a lower bit is a wider set
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    tables.emplace_back(hwy::TargetName(target), chosenTable());
  }
  hwy::SetSupportedTargetsForTest(0);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  return tables;
}

}  // namespace zoetra
#endif  // HWY_ONCE
