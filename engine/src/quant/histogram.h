// Colour histograms of BGRA frames on a 5-bit-per-channel grid, sampled across many frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quant/task_runner.h"

namespace zt::base {
class FrameStore;
}

namespace zt::quant {

// Frames the analysis reads. frame(context, i) returns the first byte of frame i: width x height
// pixels of blue, green, red, alpha bytes, rows stride bytes apart. The frames must not change and
// must stay readable from several threads until the call that was given the source returns.
struct FrameSource {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t count = 0;
  size_t stride = 0;
  const void* context = nullptr;
  const uint8_t* (*frame)(const void* context, size_t index) = nullptr;

  const uint8_t* at(size_t index) const { return frame(context, index); }
};

// Every frame of an encoder's store, which must already be mapped (FrameStore::map) and must not
// be pushed to while the source is in use.
FrameSource framesOf(const base::FrameStore& store);

// 32768 bins keyed by the top 5 bits of red, green and blue. Each bin keeps its pixel count and the
// sums of the full 8-bit channel values, so a bin's mean colour is exact to the pixels it saw.
// Bins are laid out as one 32-byte record each (one cache line touch per pixel).
struct Histogram {
  static constexpr size_t kBins = 32768;
  struct Bin {
    uint64_t red;
    uint64_t green;
    uint64_t blue;
    uint32_t count;
    uint32_t unused;
  };
  Bin bins[kBins];
  uint64_t transparent;  // pixels with alpha below 128

  static constexpr uint32_t key(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red >> 3) << 10 | uint32_t(green >> 3) << 5 | uint32_t(blue >> 3);
  }
  // A zeroed histogram. Throws std::bad_alloc.
  static std::unique_ptr<Histogram> make();
  void clear();
  // Adds the bins and the transparent count of other (bins with count 0 are skipped).
  void merge(const Histogram& other);
};

// Adds pixels 0, step, 2 x step ... of one frame (row-major pixel numbers from the frame's first
// pixel) to the histogram. step 1 adds every pixel.
void addFrame(Histogram& hist, const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
              uint64_t step = 1);

// The sampling step of an analysis over frames x width x height pixels: every frame contributes
// its pixels 0, s, 2s ..., which keeps an analysis under about 100 million visited pixels.
uint64_t samplingStep(uint64_t frames, uint32_t width, uint32_t height);

// The histogram of all frames of the source, sampled with samplingStep. min(runner.workers,
// frames) partial histograms are filled in parallel (task t takes frames t, t + T, ...), then
// summed on the calling thread. Throws std::bad_alloc; frames.count must be above 0.
std::unique_ptr<Histogram> analyzeFrames(const FrameSource& frames, const TaskRunner& runner);

}  // namespace zt::quant
