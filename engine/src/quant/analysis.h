// The colour analysis of an encode: the global palette of all frames, and the palette choice of
// single frames in the per-frame and automatic palette modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quant/histogram.h"
#include "quant/palette_builder.h"
#include "quant/palette_set.h"
#include "quant/task_runner.h"

namespace zt::quant {

enum class PaletteMode : uint32_t { Global = 0, PerFrame = 1, Auto = 2 };

// The encoder settings that shape palettes (caps already applied).
struct PaletteSettings {
  uint32_t colors = 256;  // 2 to 256, transparent slot included
  BuildOptions build;
  bool optimize = false;
  uint32_t lossy = 0;  // 0 to 200
};

struct GlobalPalette {
  std::unique_ptr<PaletteSet> set;
  bool transparency = false;  // some sampled pixel had alpha below 128
};

// Whether a palette set reserves the transparent slot: always when the frames hold transparent
// pixels, else for frame differencing (optimize) when there is room for it (colors above 2).
bool reservesSlot(const PaletteSettings& settings, bool transparency);

// Samples every frame of the source (at least one), decides transparency and builds the global
// palette set. Histograms run on the runner; everything else on the calling thread. Throws
// std::bad_alloc (nothing is kept).
GlobalPalette analyze(const FrameSource& frames, const PaletteSettings& settings, const TaskRunner& runner);

// Palette choice of one frame during the frame stage. Owns a scratch histogram reused frame to
// frame. Used by one thread at a time.
class FramePalettes {
 public:
  FramePalettes(PaletteMode mode, const PaletteSettings& settings, bool transparency)
      : mode_(mode), settings_(settings), transparency_(transparency) {}

  // Null when the frame uses the global set (always in global mode; in auto mode when the global
  // palette already fits the frame: weighted mean squared Oklab error of its bins at most 0.0009,
  // or no opaque pixel); otherwise the frame's own set. The frame is width x height BGRA pixels,
  // rows stride bytes apart. Throws std::bad_alloc.
  std::unique_ptr<PaletteSet> choose(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
                                     const PaletteSet& global, const TaskRunner& runner);

 private:
  PaletteMode mode_;
  PaletteSettings settings_;
  bool transparency_;
  std::unique_ptr<Histogram> hist_;
};

// The mean squared Oklab distance, weighted by pixel count, from each bin to its nearest colour of
// the palette; 0 when the bins hold no weight.
double meanError(const std::vector<BinRecord>& bins, const RemapPalette& palette);

}  // namespace zt::quant
