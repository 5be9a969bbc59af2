// Test helper: the preview's GIF look over a real engine encoder whose palette came from one frame.
#pragma once

#include <mutex>

#include "Engine/GIFEncoderSession.h"
#include "Playback/PreviewController.h"

namespace zoetra::testing {

class SessionQuantizer : public PreviewQuantizer {
 public:
  // `paletteFrame` is width × height BGRA pixels with rows of bytesPerRow.
  SessionQuantizer(int width, int height, const uint8_t* paletteFrame, int64_t bytesPerRow, int colors,
                   ProjectSnapshot::Dither dither)
      : width_(width), height_(height), session_(EncodeSettings(width, height, colors, dither, 0)) {
    session_.push(paletteFrame, bytesPerRow, 10);
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool quantize(const uint8_t* bgra, int64_t bytesPerRow, std::span<uint8_t> out) override {
    std::lock_guard<std::mutex> hold(lock_);
    session_.quantizePreview(bgra, bytesPerRow, out);
    return true;
  }

 private:
  int width_, height_;
  std::mutex lock_;
  GIFEncoderSession session_;
};

}  // namespace zoetra::testing
