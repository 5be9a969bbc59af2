// The per-frame work of an encode run after the palette is chosen: remapping with temporal reuse,
// the changed rectangle against the canvas a viewer shows, and merging of unchanged frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dither/dither.h"
#include "quant/palette_set.h"

namespace zt::dither {

struct Rect {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct FrameStageSettings {
  uint32_t width = 1;  // canvas size, 1 to 65535 each
  uint32_t height = 1;
  Method method = Method::None;
  float strength = 1.0f;      // 0 to 1
  uint8_t temporal = 0;       // tolerance of index reuse, 0 off
  bool optimize = false;      // frame differencing
  bool transparency = false;  // the pushed frames hold transparent pixels
};

// What became of one output frame.
struct FrameOutcome {
  // False: the frame showed nothing new and was merged into the previous emitted frame, whose delay
  // is now `delay`; the caller updates that frame's job. True: a new image to encode.
  bool emitted = false;
  uint16_t delay = 0;
  Rect rect;                     // emitted: where the sub-image sits on the canvas
  std::vector<uint8_t> indices;  // emitted: rect.width x rect.height palette indices, row by row
  uint8_t disposal = 1;          // emitted: 2 (restore to background) with transparency, else 1
};

// One per run, used by the thread that drives the frame stage, frames in output order. Keeps the
// reference pixels and index images of temporal reuse, the canvas and the error rows between frames.
class FrameStage {
 public:
  // Allocates the run's buffers. Throws std::bad_alloc.
  explicit FrameStage(const FrameStageSettings& settings);

  // Remaps the next output frame (width x height BGRA pixels, rows stride bytes apart) with the
  // palette set it uses, whose nearest cache fills up meanwhile. The set may be freed once this
  // returns: only its serial number is kept to recognise it. Throws std::bad_alloc.
  FrameOutcome next(const uint8_t* bgra, size_t stride, quant::PaletteSet& set, uint16_t delay);

  // The index image of the last frame handled (width x height); for tests and diagnostics.
  const std::vector<uint8_t>& lastIndices() const { return previous_; }

 private:
  bool differencing() const { return settings_.optimize && !settings_.transparency; }
  FrameOutcome emitWhole(uint16_t delay) const;
  FrameOutcome difference(const quant::PaletteSet& set, uint16_t delay);

  FrameStageSettings settings_;
  size_t pixels_;
  std::vector<uint8_t> reference_;  // BGRA, only with temporal reuse
  std::vector<uint8_t> current_;
  std::vector<uint8_t> previous_;
  std::vector<uint32_t> canvas_;  // red << 16 | green << 8 | blue, only with differencing
  ErrorRows rows_;
  bool hasPrevious_ = false;
  uint64_t previousSerial_ = 0;
  bool hasCanvas_ = false;
  uint16_t lastDelay_ = 0;
};

}  // namespace zt::dither
