// The six dithers share one per-pixel prelude (transparency, then temporal reuse) and one cached
// cell lookup; the ordered family adds a position-dependent offset, error diffusion carries the
// rounding error to later pixels along a serpentine scan (which avoids the diagonal drift of
// always scanning left to right).
#include "dither/dither.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "dither/blue_noise.h"
#include "dither/cells.h"

namespace zt::dither {

namespace {

static_assert(quant::PaletteSet::kCacheCells == kCellKeys, "one cache entry per colour cell");

constexpr uint8_t kBayer[8][8] = {
    {0, 48, 12, 60, 3, 51, 15, 63},   {32, 16, 44, 28, 35, 19, 47, 31}, {8, 56, 4, 52, 11, 59, 7, 55},
    {40, 24, 36, 20, 43, 27, 39, 23}, {2, 50, 14, 62, 1, 49, 13, 61},   {34, 18, 46, 30, 33, 17, 45, 29},
    {10, 58, 6, 54, 9, 57, 5, 53},    {42, 26, 38, 22, 41, 25, 37, 21},
};

class CellLookup {
 public:
  explicit CellLookup(quant::PaletteSet& set) : cache_(set.nearestCache()), remap_(set.remap()) {}

  uint8_t operator()(uint8_t red, uint8_t green, uint8_t blue) const {
    return byKey(cellKey(red, green, blue));
  }

  // The same from a cell key (see wideKeyPart for the error-diffusion path).
  uint8_t byKey(uint32_t key) const {
    uint16_t index = cache_[key];
    if (index == quant::PaletteSet::kEmptyCell) index = fill(key);
    return static_cast<uint8_t>(index);
  }

 private:
  uint16_t fill(uint32_t key) const {
    base::Oklab lab =
        base::srgb8ToOklab(kRepresentative[key / (kLevels * kLevels)],
                           kRepresentative[key / kLevels % kLevels], kRepresentative[key % kLevels]);
    auto index = static_cast<uint16_t>(remap_.nearest(lab));
    cache_[key] = index;
    return index;
  }

  uint16_t* cache_;
  const quant::RemapPalette& remap_;
};

// Transparency and temporal reuse, which settle a pixel before any dither sees it.
class Prelude {
 public:
  Prelude(const QuantizeOptions& options, TemporalContext* temporal)
      : transparent_(options.transparentIndex.has_value()),
        transparentIndex_(options.transparentIndex.value_or(0)),
        threshold_(options.alphaThreshold),
        tolerance_(options.temporal),
        temporal_(temporal != nullptr && temporal->active && options.temporal > 0 ? temporal : nullptr) {}

  // True when out[i] was set without remapping (pixel i of the image, p its BGRA bytes).
  bool settled(const uint8_t* p, size_t i, uint8_t* out) const {
    if (transparent_ && p[3] < threshold_) {
      out[i] = transparentIndex_;
      return true;
    }
    if (temporal_ != nullptr) {
      uint8_t* ref = temporal_->reference + i * 4;
      const uint8_t previous = temporal_->previous[i];
      if (std::abs(int(p[0]) - int(ref[0])) <= tolerance_ &&
          std::abs(int(p[1]) - int(ref[1])) <= tolerance_ &&
          std::abs(int(p[2]) - int(ref[2])) <= tolerance_ &&
          (!transparent_ || previous != transparentIndex_)) {
        out[i] = previous;
        return true;
      }
      std::memcpy(ref, p, 4);
    }
    return false;
  }

 private:
  bool transparent_;
  uint8_t transparentIndex_;
  uint8_t threshold_;
  int tolerance_;
  TemporalContext* temporal_;
};

// Branch-free clamps (they compile to min/max instructions): dithered input makes the branches
// of a plain clamp unpredictable.
inline float clampf(float v, float lo, float hi) {
#if defined(__SSE__)
  // The compiler keeps branches for the plain form below (it even specialises the clamped cases).
  return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(lo)), _mm_set_ss(hi)));
#else
  v = v > lo ? v : lo;
  return v < hi ? v : hi;
#endif
}

inline uint8_t toByte(float v) { return static_cast<uint8_t>(clampf(v, 0.0f, 255.0f)); }  // truncates

void quantizeOrdered(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                     quant::PaletteSet& set, const QuantizeOptions& options, const Prelude& prelude,
                     uint8_t* out) {
  const CellLookup lookup(set);
  // One 64 x 64 tile of offsets (the 8 x 8 matrix repeats inside it), computed once per image.
  float offsets[64][64];  // 16 KiB on the stack
  const bool flat = options.method == Method::None;
  if (!flat) {
    const quant::RemapPalette& remap = set.remap();
    const float amplitude = orderedSpread(remap.colours().data(), remap.size()) * options.strength;
    for (int ty = 0; ty < 64; ++ty) {
      for (int tx = 0; tx < 64; ++tx) {
        float t0 = options.method == Method::Ordered ? (kBayer[ty & 7][tx & 7] + 0.5f) / 64.0f - 0.5f
                                                     : (kBlueNoise[ty][tx] + 0.5f) / 256.0f - 0.5f;
        offsets[ty][tx] = amplitude * t0;
      }
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * stride;
    uint8_t* dst = out + size_t(y) * width;
    const float* tile = offsets[y & 63];
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + size_t(x) * 4;
      if (prelude.settled(p, size_t(y) * width + x, out)) continue;
      if (flat) {
        dst[x] = lookup(p[2], p[1], p[0]);  // offset 0: c + 0.5 truncates back to c
        continue;
      }
      const float offset = tile[x & 63];
      dst[x] =
          lookup(toByte(p[2] + offset + 0.5f), toByte(p[1] + offset + 0.5f), toByte(p[0] + offset + 0.5f));
    }
  }
}

// Error diffusion inputs c + e + 0.5 stay within -64 .. 320 (every position receives at most the
// full weight of errors clamped to 64), and truncating then clamping equals clamping then
// truncating. Key tables over that whole range thus replace the float clamp on the chain.
constexpr int kWideOffset = 64;
constexpr size_t kWideSize = 64 + 256 + 66;
constexpr std::array<std::array<uint32_t, kWideSize>, 3> kWideKeyPart = [] {
  std::array<std::array<uint32_t, kWideSize>, 3> t{};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < int(kWideSize); ++i) t[c][i] = kKeyPart[c][std::clamp(i - kWideOffset, 0, 255)];
  return t;
}();

// The share of channel c (0 red, 1 green, 2 blue) in the cell key of the diffused value v.
template <int c>
inline uint32_t wideKeyPart(float v) {
  assert(unsigned(int(v) + kWideOffset) < kWideSize && "diffused value out of its bounds");
  return kWideKeyPart[c][int(v) + kWideOffset];
}

// Error diffusion is a chain: each pixel's input waits for its predecessor's error. The errors
// bound for later pixels of the same row are therefore carried in registers instead of going
// through memory, which keeps a store-to-load round trip off the chain. Before pixel x:
// fromFar = what x - 2d sent to x, fromNear = what x - d sent to x, pending = what x - d sent to
// x + d (Atkinson only). The sums keep the order of the plain formulation: what earlier rows left
// at a position, then the far sender's share, then the near sender's.
template <Method M, bool kFullStrength>
void quantizeDiffusion(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                       quant::PaletteSet& set, const QuantizeOptions& options, const Prelude& prelude,
                       uint8_t* out, ErrorRows& rows) {
  constexpr bool kFloyd = M == Method::FloydSteinberg;
  constexpr bool kAtkinson = M == Method::Atkinson;
  // Weights: x + d, x + 2d, then the next row at x - d, x, x + d, then x two rows on.
  constexpr float wNear = kFloyd ? 7.0f / 16 : (kAtkinson ? 0.125f : 0.5f);
  constexpr float wFar = 0.125f;  // Atkinson only
  constexpr float wBack = kFloyd ? 3.0f / 16 : (kAtkinson ? 0.125f : 0.25f);
  constexpr float wBelow = kFloyd ? 5.0f / 16 : (kAtkinson ? 0.125f : 0.25f);
  constexpr float wAhead = kFloyd ? 1.0f / 16 : (kAtkinson ? 0.125f : 0.0f);

  const CellLookup lookup(set);
  // Palette colours as floats: one load on the chain instead of three conversions.
  float colours[256][4] = {};
  const std::vector<base::Rgb8>& palette = set.remap().colours();
  for (size_t k = 0; k < palette.size(); ++k) {
    colours[k][0] = palette[k].r;
    colours[k][1] = palette[k].g;
    colours[k][2] = palette[k].b;
  }
  const float strength = options.strength;
  rows.reserve(width);
  float* lines[3] = {rows.row(0), rows.row(1), rows.row(2)};
  const size_t lineFloats = rows.stride();
  for (float* line : lines) std::fill_n(line, lineFloats, 0.0f);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * stride;
    const ptrdiff_t d = (y & 1) == 0 ? 1 : -1;
    float nearR = 0, nearG = 0, nearB = 0;
    float farR = 0, farG = 0, farB = 0;
    float pendR = 0, pendG = 0, pendB = 0;
    const float* cur = lines[0] + 6;  // entry of pixel 0 (entries are 3 floats, 2 of margin)
    float* next = lines[1] + 6;
    float* after = lines[2] + 6;
    for (uint32_t step = 0; step < width; ++step) {
      const ptrdiff_t x = d > 0 ? ptrdiff_t(step) : ptrdiff_t(width - 1 - step);
      const uint8_t* p = row + x * 4;
      const size_t i = size_t(y) * width + size_t(x);
      const float* e = cur + x * 3;
      float er = e[0], eg = e[1], eb = e[2];
      if constexpr (kAtkinson) {
        er += farR;
        eg += farG;
        eb += farB;
        farR = pendR;  // from now on: what x - d sent to x + d
        farG = pendG;
        farB = pendB;
      }
      er += nearR;
      eg += nearG;
      eb += nearB;
      if (prelude.settled(p, i, out)) {
        // Its error is not read and it spreads nothing.
        nearR = nearG = nearB = 0;
        pendR = pendG = pendB = 0;
        continue;
      }
      const float r = p[2] + er;
      const float g = p[1] + eg;
      const float b = p[0] + eb;
      const uint8_t index =
          lookup.byKey(wideKeyPart<0>(r + 0.5f) + wideKeyPart<1>(g + 0.5f) + wideKeyPart<2>(b + 0.5f));
      out[i] = index;
      const float* shown = colours[index];
      // Multiplying by 1 changes nothing, so full strength skips it (it sits on the chain).
      const float qr = clampf(kFullStrength ? r - shown[0] : strength * (r - shown[0]), -64.0f, 64.0f);
      const float qg = clampf(kFullStrength ? g - shown[1] : strength * (g - shown[1]), -64.0f, 64.0f);
      const float qb = clampf(kFullStrength ? b - shown[2] : strength * (b - shown[2]), -64.0f, 64.0f);
      nearR = qr * wNear;
      nearG = qg * wNear;
      nearB = qb * wNear;
      if constexpr (kAtkinson) {
        pendR = qr * wFar;
        pendG = qg * wFar;
        pendB = qb * wFar;
      }
      float* n = next + x * 3;
      n[-3 * d] += qr * wBack;
      n[-3 * d + 1] += qg * wBack;
      n[-3 * d + 2] += qb * wBack;
      n[0] += qr * wBelow;
      n[1] += qg * wBelow;
      n[2] += qb * wBelow;
      if constexpr (wAhead != 0.0f) {
        n[3 * d] += qr * wAhead;
        n[3 * d + 1] += qg * wAhead;
        n[3 * d + 2] += qb * wAhead;
      }
      if constexpr (kAtkinson) {
        float* t = after + x * 3;
        t[0] += qr * wFar;
        t[1] += qg * wFar;
        t[2] += qb * wFar;
      }
    }
    std::fill_n(lines[0], lineFloats, 0.0f);
    float* cleared = lines[0];
    lines[0] = lines[1];
    lines[1] = lines[2];
    lines[2] = cleared;
  }
}

template <Method M>
void diffuse(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, quant::PaletteSet& set,
             const QuantizeOptions& options, const Prelude& prelude, uint8_t* out, ErrorRows& rows) {
  if (options.strength == 1.0f) {
    quantizeDiffusion<M, true>(pixels, width, height, stride, set, options, prelude, out, rows);
  } else {
    quantizeDiffusion<M, false>(pixels, width, height, stride, set, options, prelude, out, rows);
  }
}

}  // namespace

void ErrorRows::reserve(uint32_t width) {
  stride_ = (size_t(width) + 4) * 3;
  if (data_.size() < stride_ * 3) data_.resize(stride_ * 3);
}

float orderedSpread(const base::Rgb8* colours, size_t n) {
  if (n < 2) return 32.0f;
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    int best = INT32_MAX;
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      int dr = colours[i].r - colours[j].r, dg = colours[i].g - colours[j].g,
          db = colours[i].b - colours[j].b;
      best = std::min(best, dr * dr + dg * dg + db * db);
    }
    total += std::sqrt(double(best));
  }
  return static_cast<float>(std::clamp(total / double(n), 4.0, 255.0));
}

uint8_t lookupCell(quant::PaletteSet& set, uint8_t red, uint8_t green, uint8_t blue) {
  return CellLookup(set)(red, green, blue);
}

void quantize(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, quant::PaletteSet& set,
              const QuantizeOptions& options, TemporalContext* temporal, uint8_t* out, ErrorRows& rows) {
  const Prelude prelude(options, temporal);
  switch (options.method) {
    case Method::FloydSteinberg:
      diffuse<Method::FloydSteinberg>(pixels, width, height, stride, set, options, prelude, out, rows);
      break;
    case Method::SierraLite:
      diffuse<Method::SierraLite>(pixels, width, height, stride, set, options, prelude, out, rows);
      break;
    case Method::Atkinson:
      diffuse<Method::Atkinson>(pixels, width, height, stride, set, options, prelude, out, rows);
      break;
    default:
      quantizeOrdered(pixels, width, height, stride, set, options, prelude, out);
      break;
  }
}

}  // namespace zt::dither
