// Frame stage. Differencing compares 24-bit colours rather than indices, so an area that did not
// change stays transparent even when a new palette gives it another index.
#include "dither/frame_stage.h"

#include <algorithm>
#include <cstring>

namespace zt::dither {

namespace {

constexpr uint32_t kMaxDelay = 65535;

uint32_t packed(const base::Rgb8& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

FrameStage::FrameStage(const FrameStageSettings& settings)
    : settings_(settings), pixels_(size_t(settings.width) * settings.height) {
  current_.resize(pixels_);
  previous_.resize(pixels_);
  if (settings_.temporal > 0) reference_.resize(pixels_ * 4);
  if (differencing()) canvas_.resize(pixels_);
  if (settings_.method >= Method::FloydSteinberg) rows_.reserve(settings_.width);
}

FrameOutcome FrameStage::next(const uint8_t* bgra, size_t stride, quant::PaletteSet& set, uint16_t delay) {
  const uint32_t width = settings_.width;
  const uint32_t height = settings_.height;
  // Reuse needs the very same palette set: indices of another set mean other colours. The serial
  // number tells sets apart even when a freed set's memory is reused for the next one.
  const bool reuse = settings_.temporal > 0 && hasPrevious_ && set.serial() == previousSerial_;
  if (settings_.temporal > 0 && !reuse) {
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(reference_.data() + size_t(y) * width * 4, bgra + size_t(y) * stride, size_t(width) * 4);
  }
  QuantizeOptions options;
  options.method = settings_.method;
  options.strength = settings_.strength;
  options.temporal = reuse ? settings_.temporal : 0;
  if (settings_.transparency) options.transparentIndex = set.transparentIndex();
  TemporalContext temporal{reference_.data(), previous_.data(), pixels_, reuse};
  quantize(bgra, width, height, stride, set, options, &temporal, current_.data(), rows_);
  std::swap(current_, previous_);  // previous_ now holds this frame's indices
  hasPrevious_ = true;
  previousSerial_ = set.serial();
  return differencing() ? difference(set, delay) : emitWhole(delay);
}

FrameOutcome FrameStage::emitWhole(uint16_t delay) const {
  FrameOutcome out;
  out.emitted = true;
  out.delay = delay;
  out.rect = {0, 0, uint16_t(settings_.width), uint16_t(settings_.height)};
  out.indices = previous_;
  out.disposal = settings_.transparency ? 2 : 1;
  return out;
}

FrameOutcome FrameStage::difference(const quant::PaletteSet& set, uint16_t delay) {
  const uint32_t width = settings_.width;
  const uint32_t height = settings_.height;
  const std::vector<base::Rgb8>& table = set.table();
  uint32_t colours[256] = {};
  for (size_t i = 0; i < table.size(); ++i) colours[i] = packed(table[i]);
  const uint8_t* indices = previous_.data();

  Rect rect{0, 0, uint16_t(width), uint16_t(height)};
  if (hasCanvas_) {
    uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = indices + size_t(y) * width;
      const uint32_t* seen = canvas_.data() + size_t(y) * width;
      // Only a row's first and last change matter: scan in from both ends.
      uint32_t first = 0;
      while (first < width && colours[row[first]] == seen[first]) ++first;
      if (first == width) continue;
      uint32_t last = width - 1;
      while (colours[row[last]] == seen[last]) --last;
      x0 = std::min(x0, first);
      x1 = std::max(x1, last);
      y0 = std::min(y0, y);
      y1 = y;
    }
    if (x0 == width) {
      if (uint32_t(lastDelay_) + delay <= kMaxDelay) {
        lastDelay_ = uint16_t(lastDelay_ + delay);
        FrameOutcome merged;
        merged.delay = lastDelay_;
        return merged;
      }
      rect = {0, 0, 1, 1};
    } else {
      rect = {uint16_t(x0), uint16_t(y0), uint16_t(x1 - x0 + 1), uint16_t(y1 - y0 + 1)};
    }
  }
  FrameOutcome out;
  out.emitted = true;
  out.delay = delay;
  out.rect = rect;
  out.disposal = 1;
  out.indices.resize(size_t(rect.width) * rect.height);
  const auto transparent = set.transparentIndex();
  uint8_t* dst = out.indices.data();
  for (uint32_t y = rect.y; y < uint32_t(rect.y) + rect.height; ++y) {
    for (uint32_t x = rect.x; x < uint32_t(rect.x) + rect.width; ++x) {
      const size_t i = size_t(y) * width + x;
      const uint32_t colour = colours[indices[i]];
      *dst++ = hasCanvas_ && transparent && canvas_[i] == colour ? *transparent : indices[i];
      canvas_[i] = colour;
    }
  }
  hasCanvas_ = true;
  lastDelay_ = delay;
  return out;
}

}  // namespace zt::dither
