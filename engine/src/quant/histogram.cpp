// Histogram filling: a tight per-row loop for full frames, a pixel-number walk for sampled ones.
#include "quant/histogram.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/frame_store.h"

namespace zt::quant {

FrameSource framesOf(const base::FrameStore& store) {
  FrameSource s;
  s.width = store.width();
  s.height = store.height();
  s.count = store.count();
  s.stride = store.rowBytes();
  s.context = &store;
  // The lambda captures nothing, so it converts to the plain function pointer and reaches the
  // store through context. The store must therefore outlive the source.
  s.frame = [](const void* ctx, size_t i) { return static_cast<const base::FrameStore*>(ctx)->frame(i); };
  return s;
}

std::unique_ptr<Histogram> Histogram::make() {
  // The bins start uninitialised, so clear() has to run before anything is added. They take 32768
  // x 32 bytes, 1 MiB, which is why histograms live on the heap.
  auto hist = std::make_unique_for_overwrite<Histogram>();
  hist->clear();
  return hist;
}

void Histogram::clear() {
  std::memset(bins, 0, sizeof bins);
  transparent = 0;
}

void Histogram::merge(const Histogram& other) {
  for (size_t k = 0; k < kBins; ++k) {
    const Bin& o = other.bins[k];
    if (o.count == 0) continue;
    Bin& b = bins[k];
    b.count += o.count;
    b.red += o.red;
    b.green += o.green;
    b.blue += o.blue;
  }
  transparent += other.transparent;
}

namespace {

inline void addPixel(Histogram& hist, uint64_t& transparent, const uint8_t* p) {
  // Alpha 127 counts as transparent and its colour is dropped; alpha 128 is binned like a fully
  // opaque pixel.
  if (p[3] < 128) {
    ++transparent;
    return;
  }
  Histogram::Bin& bin = hist.bins[Histogram::key(p[2], p[1], p[0])];
  ++bin.count;
  bin.red += p[2];
  bin.green += p[1];
  bin.blue += p[0];
}

}  // namespace

void addFrame(Histogram& hist, const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
              uint64_t step) {
  uint64_t transparent = 0;
  // A step of 0 also lands here; in the walk below it would never advance.
  if (step <= 1) {
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = bgra + size_t(y) * stride;
      for (uint32_t x = 0; x < width; ++x) addPixel(hist, transparent, row + size_t(x) * 4);
    }
  } else {
    uint64_t pixels = uint64_t(width) * height;
    uint64_t x = 0;
    uint64_t y = 0;
    // With width 1000 and step 2500, dy is 2 and dx is 500, so the walk visits (0, 0), (500, 2),
    // then (1000, 4), which wraps to (0, 5), pixel 5000.
    uint64_t dy = step / width;
    uint64_t dx = step % width;
    // Walk the pixel numbers 0, step, 2 x step ... as (x, y) without a division per sample.
    for (uint64_t n = 0; n < pixels; n += step) {
      addPixel(hist, transparent, bgra + y * stride + x * 4);
      x += dx;
      y += dy;
      // One subtraction is enough: x and dx are both below width, so their sum is below twice the
      // width.
      if (x >= width) {
        x -= width;
        ++y;
      }
    }
  }
  hist.transparent += transparent;
}

uint64_t samplingStep(uint64_t frames, uint32_t width, uint32_t height) {
  // 100 frames of 1920 x 1080 are 207360000 pixels, giving step 4. The division rounds down, so a
  // total just under twice the divisor is still read in full.
  uint64_t total = frames * width * height;
  return std::max<uint64_t>(total / 50331648u, 1);
}

std::unique_ptr<Histogram> analyzeFrames(const FrameSource& frames, const TaskRunner& runner) {
  const uint64_t step = samplingStep(frames.count, frames.width, frames.height);
  // At least one task, so parts[0] exists even when workers is 0.
  const size_t tasks = std::max<size_t>(std::min(runner.workers, frames.count), 1);
  std::vector<std::unique_ptr<Histogram>> parts(tasks);
  for (auto& part : parts) part = Histogram::make();
  // Each task writes only its own histogram, so filling needs no locks. With 10 frames and 4
  // tasks, task 1 takes frames 1, 5 and 9.
  runner.forEach(tasks, [&](size_t t) {
    for (size_t i = t; i < frames.count; i += tasks)
      addFrame(*parts[t], frames.at(i), frames.width, frames.height, frames.stride, step);
  });
  for (size_t t = 1; t < tasks; ++t) parts[0]->merge(*parts[t]);
  return std::move(parts[0]);
}

}  // namespace zt::quant
