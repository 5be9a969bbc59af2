// PixelBuffer: a decoded video frame in B, G, R, A bytes, shared by reference count between a reader
// and the renderer.
#pragma once

#include <cstdint>
#include <memory>

#include "Media/Texture.h"

namespace zoetra {

// Frames keep their stored orientation; opaque frames read the same under every alpha convention.
// The reader fills a buffer before handing it out and never writes it afterwards, so any thread may
// read a buffer it holds. RenderDevice::texture wraps one without copying.
class PixelBuffer {
 public:
  // A new buffer of packed rows (width × 4 bytes), zero-filled; null for a side that is not
  // positive or above Texture::maxSide, or when the memory cannot be had.
  static std::shared_ptr<PixelBuffer> make(int width, int height);
  // Bytes owned by `owner` (a decoder's frame, for instance), kept alive as long as the buffer.
  // `bytesPerRow` must be at least width × 4.
  static std::shared_ptr<PixelBuffer> wrap(int width, int height, std::ptrdiff_t bytesPerRow,
                                           std::shared_ptr<const void> owner, uint8_t* bytes);

  int width() const { return pixels_.width(); }
  int height() const { return pixels_.height(); }
  std::ptrdiff_t bytesPerRow() const { return pixels_.bytesPerRow(); }
  const uint8_t* row(int y) const { return pixels_.row(y); }
  // For the reader that fills the buffer, before handing it out.
  uint8_t* mutableRow(int y) { return pixels_.mutableRow(y); }

 private:
  explicit PixelBuffer(Texture pixels) : pixels_(std::move(pixels)) {}

  Texture pixels_;
};

}  // namespace zoetra
