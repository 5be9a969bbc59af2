// Benchmark helpers: render devices with a chosen number of workers, and video-like frames.
#pragma once

#include <cstdint>
#include <memory>

#include "Render/RenderDevice.h"

namespace zoetra::bench {

// A device of its own, with `threads` workers beside the calling thread.
inline std::shared_ptr<RenderDevice> deviceWith(int threads) {
  RenderDevice::Settings settings;
  settings.threads = threads;
  return RenderDevice::make(settings);
}

// An opaque 8-bit frame with smooth gradients, like a decoded video frame.
inline Texture videoFrame(int width, int height) {
  Texture frame = *Texture::make(width, height, PixelFormat::bgra8Srgb);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame.mutableRow(y);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = static_cast<uint8_t>(x * 255 / width);
      row[4 * x + 1] = static_cast<uint8_t>(y * 255 / height);
      row[4 * x + 2] = static_cast<uint8_t>((x + y) & 255);
      row[4 * x + 3] = 255;
    }
  }
  return frame;
}

}  // namespace zoetra::bench
