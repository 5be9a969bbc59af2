// GIFDecoder: the application's locked handle on one GIF file opened in the engine's decoder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <mutex>
#include <optional>

#include "Engine/EngineError.h"
#include "zoetra_engine.h"

namespace zoetra {

// Owns one engine decoder. Thread-safe: every engine call holds the instance's lock, so one decoder
// may be shared (the texture cache keeps one per GIF file). The engine composites frames in order:
// asking for frames in increasing order is cheap, an earlier frame (or the same one again) makes it
// restart at frame 0.
class GIFDecoder {
 public:
  struct Frame {
    // info().width x info().height pixels, rows top to bottom, each pixel R, G, B, A with straight
    // alpha: drawn pixels have A = 255, never-drawn or cleared pixels are all zero.
    QByteArray rgba;
    uint16_t delayCs = 0;
  };

  // Opens a copy of the bytes (they may be released afterwards). Bytes that are not a readable GIF
  // throw `invalid` with the engine's message; so does a screen larger than one QImage can hold.
  explicit GIFDecoder(const QByteArray& data);
  ~GIFDecoder();

  GIFDecoder(const GIFDecoder&) = delete;
  GIFDecoder& operator=(const GIFDecoder&) = delete;

  // Width, height, frame count, loop count (-1 without a loop block) and total duration in
  // centiseconds, read once when opening. No lock needed.
  const ZtGifInfo& info() const { return info_; }

  // One composited frame. An index outside 0 ... frame count - 1 throws `invalid` with no message;
  // a canvas too large to hold in memory throws `noMemory`.
  Frame frame(int64_t index) const;

  // The frame as an sRGB image of the GIF's size, Format_RGBA8888 (alpha last, not premultiplied).
  // Decoding errors are thrown as by frame(); nothing when the image itself cannot be made.
  std::optional<QImage> image(int64_t index) const;

 private:
  // Decodes frame `index` into `out` (width x height x 4 bytes) under the lock; returns its delay.
  uint16_t decodeInto(int64_t index, uint8_t* out) const;
  uint64_t canvasBytes() const;

  mutable std::mutex lock_;
  ZtGifDecoder* handle_ = nullptr;
  ZtGifInfo info_{};
};

}  // namespace zoetra
