// YUVFromBGRA: BT.709 limited range, in vectors of pixels chosen for this processor at run time, with
// a plain version for the ends of rows. A row pair is done at once: both rows' luma and, from the
// sums of their horizontal pixel pairs, the chroma row between them.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Export/YUVFromBGRA.cpp"
#include "Export/YUVFromBGRA.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#ifndef ZOETRA_EXPORT_YUV_FROM_BGRA_WEIGHTS
#define ZOETRA_EXPORT_YUV_FROM_BGRA_WEIGHTS
namespace zoetra::yuv709 {

// R, G, B weights and offset of each output, for R, G, B bytes: luma spans 16 to 235, chroma 16 to
// 240 around 128 (Kr = 0.2126, Kb = 0.0722).
constexpr float kLuma = 219.0f / 255.0f, kChroma = 224.0f / 255.0f;
constexpr float kY[4] = {0.2126f * kLuma, 0.7152f * kLuma, 0.0722f * kLuma, 16.0f};
constexpr float kU[4] = {-0.2126f / 1.8556f * kChroma, -0.7152f / 1.8556f * kChroma,
                         0.9278f / 1.8556f * kChroma, 128.0f};
constexpr float kV[4] = {0.7874f / 1.5748f * kChroma, -0.7152f / 1.5748f * kChroma,
                         -0.0722f / 1.5748f * kChroma, 128.0f};

inline uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

inline float weighed(const float (&w)[4], float r, float g, float b) {
  return w[0] * r + w[1] * g + w[2] * b + w[3];
}

}  // namespace zoetra::yuv709
#endif

HWY_BEFORE_NAMESPACE();
namespace zoetra {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;
using VF = hn::Vec<DF>;

HWY_INLINE VF weighed(DF d, const float (&w)[4], VF r, VF g, VF b) {
  return hn::MulAdd(hn::Set(d, w[0]), r,
                    hn::MulAdd(hn::Set(d, w[1]), g, hn::MulAdd(hn::Set(d, w[2]), b, hn::Set(d, w[3]))));
}

// `lanes` bytes, each value rounded and held within [0, 255].
HWY_INLINE void storeBytes(DF d, VF v, uint8_t* out) {
  const DI di;
  const hn::Rebind<uint8_t, DI> d8;
  const auto rounded =
      hn::ConvertTo(di, hn::Min(hn::Max(hn::Add(v, hn::Set(d, 0.5f)), hn::Zero(d)), hn::Set(d, 255.0f)));
  hn::StoreU(hn::DemoteTo(d8, rounded), d8, out);
}

// `lanes` pixels from `bgra` as R, G, B floats.
HWY_INLINE void loadPixels(DF d, const uint8_t* bgra, VF& r, VF& g, VF& b) {
  const DU du;
  uint32_t words[hn::MaxLanes(DU())];
  std::memcpy(words, bgra, sizeof(uint32_t) * hn::Lanes(du));
  const auto pixels = hn::LoadU(du, words);
  const auto byte = hn::Set(du, 0xFFu);
  const DI di;
  b = hn::ConvertTo(d, hn::BitCast(di, hn::And(pixels, byte)));
  g = hn::ConvertTo(d, hn::BitCast(di, hn::And(hn::ShiftRight<8>(pixels), byte)));
  r = hn::ConvertTo(d, hn::BitCast(di, hn::And(hn::ShiftRight<16>(pixels), byte)));
}

void ConvertRows(const uint8_t* bgra, std::ptrdiff_t stride, int width, int height, uint8_t* const planes[3],
                 const int strides[3]) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  // Whole vectors of pixel pairs; the rest of each row pair goes through the plain code.
#if HWY_TARGET == HWY_SCALAR
  const int vectorWidth = 0;
  (void)lanes;
#else
  const int vectorWidth = lanes >= 2 ? width / (2 * lanes) * (2 * lanes) : 0;
#endif
  for (int y = 0; y < height; y += 2) {
    const int below = std::min(y + 1, height - 1);
    const uint8_t* rows[2] = {bgra + y * stride, bgra + below * stride};
    uint8_t* luma[2] = {planes[0] + std::ptrdiff_t(y) * strides[0],
                        planes[0] + std::ptrdiff_t(below) * strides[0]};
    uint8_t* u = planes[1] + std::ptrdiff_t(y / 2) * strides[1];
    uint8_t* v = planes[2] + std::ptrdiff_t(y / 2) * strides[2];
#if HWY_TARGET != HWY_SCALAR
    for (int x = 0; x < vectorWidth; x += 2 * lanes) {
      VF sumR = hn::Zero(d), sumG = hn::Zero(d), sumB = hn::Zero(d);
      for (int row = 0; row < 2; ++row) {
        VF r0, g0, b0, r1, g1, b1;
        loadPixels(d, rows[row] + 4 * x, r0, g0, b0);
        loadPixels(d, rows[row] + 4 * (x + lanes), r1, g1, b1);
        storeBytes(d, weighed(d, yuv709::kY, r0, g0, b0), luma[row] + x);
        storeBytes(d, weighed(d, yuv709::kY, r1, g1, b1), luma[row] + x + lanes);
        sumR = hn::Add(sumR, hn::Add(hn::ConcatEven(d, r1, r0), hn::ConcatOdd(d, r1, r0)));
        sumG = hn::Add(sumG, hn::Add(hn::ConcatEven(d, g1, g0), hn::ConcatOdd(d, g1, g0)));
        sumB = hn::Add(sumB, hn::Add(hn::ConcatEven(d, b1, b0), hn::ConcatOdd(d, b1, b0)));
      }
      const VF quarter = hn::Set(d, 0.25f);
      sumR = hn::Mul(sumR, quarter);
      sumG = hn::Mul(sumG, quarter);
      sumB = hn::Mul(sumB, quarter);
      storeBytes(d, weighed(d, yuv709::kU, sumR, sumG, sumB), u + x / 2);
      storeBytes(d, weighed(d, yuv709::kV, sumR, sumG, sumB), v + x / 2);
    }
#endif
    if (vectorWidth < width) {
      // The plain code on the rest of this row pair: its columns from vectorWidth on.
      uint8_t* const rest[3] = {luma[0] + vectorWidth, u + vectorWidth / 2, v + vectorWidth / 2};
      const int restStrides[3] = {strides[0] * (below - y), strides[1], strides[2]};
      bgraToYuv420Plain(rows[0] + 4 * vectorWidth, (below - y) * stride, width - vectorWidth, below - y + 1,
                        rest, restStrides);
    }
  }
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace zoetra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zoetra {

HWY_EXPORT(ConvertRows);

void bgraToYuv420(const uint8_t* bgra, std::ptrdiff_t stride, int width, int height, uint8_t* const planes[3],
                  const int strides[3]) {
  if (width <= 0 || height <= 0) return;
  HWY_DYNAMIC_DISPATCH(ConvertRows)(bgra, stride, width, height, planes, strides);
}

void bgraToYuv420Plain(const uint8_t* bgra, std::ptrdiff_t stride, int width, int height,
                       uint8_t* const planes[3], const int strides[3]) {
  using namespace yuv709;
  const auto rgb = [&](int x, int y, float(&c)[3]) {
    const uint8_t* p = bgra + std::ptrdiff_t(y) * stride + 4 * x;
    c[0] = p[2];
    c[1] = p[1];
    c[2] = p[0];
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float c[3];
      rgb(x, y, c);
      planes[0][std::ptrdiff_t(y) * strides[0] + x] = toByte(weighed(kY, c[0], c[1], c[2]));
    }
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2) {
      float sum[3] = {0, 0, 0};
      for (const int dy : {0, std::min(1, height - 1 - y)})
        for (const int dx : {0, std::min(1, width - 1 - x)}) {
          float c[3];
          rgb(x + dx, y + dy, c);
          for (int k = 0; k < 3; ++k) sum[k] += c[k];
        }
      for (float& s : sum) s *= 0.25f;
      planes[1][std::ptrdiff_t(y / 2) * strides[1] + x / 2] = toByte(weighed(kU, sum[0], sum[1], sum[2]));
      planes[2][std::ptrdiff_t(y / 2) * strides[2] + x / 2] = toByte(weighed(kV, sum[0], sum[1], sum[2]));
    }
}

}  // namespace zoetra
#endif  // HWY_ONCE
