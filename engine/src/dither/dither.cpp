// The six dithers share one per-pixel prelude (transparency, then temporal reuse) and one cached
// cell lookup; the ordered family adds a position-dependent offset, error diffusion carries the
// rounding error to later pixels along a serpentine scan (which avoids the diagonal drift of
// always scanning left to right).
#include "dither/dither.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dither/blue_noise.h"
#include "dither/cells.h"

namespace zt::dither {

namespace {

constexpr uint8_t kBayer[8][8] = {
    {0, 48, 12, 60, 3, 51, 15, 63},  {32, 16, 44, 28, 35, 19, 47, 31}, {8, 56, 4, 52, 11, 59, 7, 55},
    {40, 24, 36, 20, 43, 27, 39, 23}, {2, 50, 14, 62, 1, 49, 13, 61},  {34, 18, 46, 30, 33, 17, 45, 29},
    {10, 58, 6, 54, 9, 57, 5, 53},   {42, 26, 38, 22, 41, 25, 37, 21},
};

class CellLookup {
 public:
  explicit CellLookup(quant::PaletteSet& set) : cache_(set.nearestCache()), remap_(set.remap()) {}

  uint8_t operator()(uint8_t red, uint8_t green, uint8_t blue) const {
    uint32_t key = cellKey(red, green, blue);
    uint16_t index = cache_[key];
    if (index == quant::PaletteSet::kEmptyCell) index = fill(key);
    return static_cast<uint8_t>(index);
  }

 private:
  uint16_t fill(uint32_t key) const {
    core::Oklab lab = core::srgb8ToOklab(kRepresentative[key >> 12], kRepresentative[(key >> 6) & 63],
                                         kRepresentative[key & 63]);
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
      if (std::abs(int(p[0]) - int(ref[0])) <= tolerance_ && std::abs(int(p[1]) - int(ref[1])) <= tolerance_ &&
          std::abs(int(p[2]) - int(ref[2])) <= tolerance_ && (!transparent_ || previous != transparentIndex_)) {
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

inline uint8_t toByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
  return static_cast<uint8_t>(v);  // truncation
}

void quantizeOrdered(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, quant::PaletteSet& set,
                     const QuantizeOptions& options, const Prelude& prelude, uint8_t* out) {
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
      dst[x] = lookup(toByte(p[2] + offset + 0.5f), toByte(p[1] + offset + 0.5f), toByte(p[0] + offset + 0.5f));
    }
  }
}

struct Weight {
  int row;  // 0 current, 1 next, 2 after next
  int dx;   // along the scan direction
  float w;
};

struct Kernel {
  const Weight* weights;
  int count;
};

constexpr Weight kFloyd[] = {{0, 1, 7.0f / 16}, {1, -1, 3.0f / 16}, {1, 0, 5.0f / 16}, {1, 1, 1.0f / 16}};
constexpr Weight kSierraLite[] = {{0, 1, 0.5f}, {1, -1, 0.25f}, {1, 0, 0.25f}};
constexpr Weight kAtkinson[] = {{0, 1, 0.125f}, {0, 2, 0.125f}, {1, -1, 0.125f},
                                {1, 0, 0.125f}, {1, 1, 0.125f}, {2, 0, 0.125f}};

Kernel kernelOf(Method method) {
  switch (method) {
    case Method::SierraLite:
      return {kSierraLite, 3};
    case Method::Atkinson:
      return {kAtkinson, 6};
    default:
      return {kFloyd, 4};
  }
}

void quantizeDiffusion(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, quant::PaletteSet& set,
                       const QuantizeOptions& options, const Prelude& prelude, uint8_t* out, ErrorRows& rows) {
  const CellLookup lookup(set);
  const core::Rgb8* colours = set.remap().colours().data();
  const Kernel kernel = kernelOf(options.method);
  const float strength = options.strength;
  rows.reserve(width);
  float* lines[3] = {rows.row(0), rows.row(1), rows.row(2)};
  const size_t lineFloats = rows.stride();
  for (float* line : lines) std::fill_n(line, lineFloats, 0.0f);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * stride;
    const int d = (y & 1) == 0 ? 1 : -1;
    for (uint32_t step = 0; step < width; ++step) {
      const int x = d > 0 ? int(step) : int(width - 1 - step);
      const uint8_t* p = row + size_t(x) * 4;
      const size_t i = size_t(y) * width + size_t(x);
      if (prelude.settled(p, i, out)) continue;
      float* e = lines[0] + size_t(x + 2) * 3;
      const float r = p[2] + e[0];
      const float g = p[1] + e[1];
      const float b = p[0] + e[2];
      const uint8_t index = lookup(toByte(r + 0.5f), toByte(g + 0.5f), toByte(b + 0.5f));
      out[i] = index;
      const core::Rgb8 shown = colours[index];
      const float er = std::clamp(strength * (r - shown.r), -64.0f, 64.0f);
      const float eg = std::clamp(strength * (g - shown.g), -64.0f, 64.0f);
      const float eb = std::clamp(strength * (b - shown.b), -64.0f, 64.0f);
      for (int k = 0; k < kernel.count; ++k) {
        const Weight& w = kernel.weights[k];
        float* t = lines[w.row] + size_t(x + w.dx * d + 2) * 3;
        t[0] += er * w.w;
        t[1] += eg * w.w;
        t[2] += eb * w.w;
      }
    }
    std::fill_n(lines[0], lineFloats, 0.0f);
    float* cleared = lines[0];
    lines[0] = lines[1];
    lines[1] = lines[2];
    lines[2] = cleared;
  }
}

}  // namespace

void ErrorRows::reserve(uint32_t width) {
  stride_ = (size_t(width) + 4) * 3;
  if (data_.size() < stride_ * 3) data_.resize(stride_ * 3);
}

float orderedSpread(const core::Rgb8* colours, size_t n) {
  if (n < 2) return 32.0f;
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    int best = INT32_MAX;
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      int dr = colours[i].r - colours[j].r, dg = colours[i].g - colours[j].g, db = colours[i].b - colours[j].b;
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
    case Method::SierraLite:
    case Method::Atkinson:
      quantizeDiffusion(pixels, width, height, stride, set, options, prelude, out, rows);
      break;
    default:
      quantizeOrdered(pixels, width, height, stride, set, options, prelude, out);
      break;
  }
}

}  // namespace zt::dither
