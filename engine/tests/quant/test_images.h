// Test images and a threaded task runner shared by the colour tests.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "quant/histogram.h"
#include "quant/task_runner.h"

namespace zt::test {

// A packed BGRA image.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;

  Image(uint32_t w, uint32_t h, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0, uint8_t a = 255)
      : width(w), height(h), bgra(size_t(w) * h * 4) {
    for (size_t i = 0; i < size_t(w) * h; ++i) put(i, r, g, b, a);
  }
  // Pixel number i, row-major.
  void put(size_t i, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    bgra[i * 4] = b;
    bgra[i * 4 + 1] = g;
    bgra[i * 4 + 2] = r;
    bgra[i * 4 + 3] = a;
  }
  void set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    put(size_t(y) * width + x, r, g, b, a);
  }
  size_t stride() const { return size_t(width) * 4; }
  const uint8_t* data() const { return bgra.data(); }
};

// Frames held in a vector, read through a FrameSource.
inline quant::FrameSource sourceOf(const std::vector<Image>& frames) {
  quant::FrameSource s;
  s.width = frames.front().width;
  s.height = frames.front().height;
  s.count = frames.size();
  s.stride = frames.front().stride();
  s.context = &frames;
  s.frame = [](const void* ctx, size_t i) {
    return (*static_cast<const std::vector<Image>*>(ctx))[i].data();
  };
  return s;
}

// Runs every task on a thread of its own, so that tests see real concurrency.
inline quant::TaskRunner threadedRunner(size_t workers) {
  quant::TaskRunner runner;
  runner.workers = workers;
  runner.run = [](void*, size_t count, quant::TaskRunner::Body body, void* arg) {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < count; ++t) threads.emplace_back(body, arg, t);
    for (auto& thread : threads) thread.join();
  };
  return runner;
}

}  // namespace zt::test
