// Mapping a BGRA image to palette indices with one of six dithers, optionally keeping the previous
// frame's index where a pixel barely changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quant/palette_set.h"

namespace zt::dither {

enum class Method : uint32_t {
  None = 0,
  Ordered = 1,
  BlueNoise = 2,
  FloydSteinberg = 3,
  SierraLite = 4,
  Atkinson = 5
};

struct QuantizeOptions {
  Method method = Method::None;
  float strength = 1.0f;  // dither strength, 0 to 1
  uint8_t temporal = 0;   // per-channel tolerance of index reuse; 0 turns reuse off
  // Pixels with alpha below alphaThreshold become this index; absent: alpha is ignored.
  std::optional<uint8_t> transparentIndex;
  uint8_t alphaThreshold = 128;
};

// The previous frame as temporal reuse sees it. reference: width x height BGRA pixels, the colour
// each pixel's reused index stands for (updated by quantize wherever a pixel is remapped);
// previous: the previous frame's index image. Owned by the caller; quantize reads previous and
// writes reference only when active.
struct TemporalContext {
  uint8_t* reference = nullptr;
  const uint8_t* previous = nullptr;
  size_t pixels = 0;
  bool active = false;
};

// Error rows of the error-diffusion dithers: three rows of width + 4 entries (red, green, blue
// floats), two entries of margin on each side. Allocated once per width and reused; one user at a
// time.
class ErrorRows {
 public:
  // Throws std::bad_alloc.
  void reserve(uint32_t width);
  float* row(int which) { return data_.data() + size_t(which) * stride_; }
  size_t stride() const { return stride_; }

 private:
  std::vector<float> data_;
  size_t stride_ = 0;
};

// Fills out (width x height bytes) with the palette indices of the image (BGRA, rows stride bytes
// apart). Looks colours up through the set's nearest cache, filling it as it goes, so the set must
// not be used by another thread meanwhile. Never fails; rows is only used by error diffusion.
void quantize(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, quant::PaletteSet& set,
              const QuantizeOptions& options, TemporalContext* temporal, uint8_t* out, ErrorRows& rows);

// The ordered dithers' amplitude: the mean distance (8-bit sRGB units) from each colour to its
// nearest other colour, capped at 255 and raised to at least 4; 32 for fewer than 2 colours.
float orderedSpread(const base::Rgb8* colours, size_t n);

// The palette index of a colour through the set's cache (searching and filling on a miss): the
// nearest colour of the colour's cell representative.
uint8_t lookupCell(quant::PaletteSet& set, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace zt::dither
