// PixelBuffer: making and wrapping decoded frames.
#include "Media/PixelBuffer.h"

namespace zoetra {

std::shared_ptr<PixelBuffer> PixelBuffer::make(int width, int height) {
  std::optional<Texture> pixels = Texture::make(width, height, PixelFormat::bgra8Srgb);
  if (!pixels) return nullptr;
  return std::shared_ptr<PixelBuffer>(new PixelBuffer(std::move(*pixels)));
}

std::shared_ptr<PixelBuffer> PixelBuffer::wrap(int width, int height, std::ptrdiff_t bytesPerRow,
                                               std::shared_ptr<const void> owner, uint8_t* bytes) {
  return std::shared_ptr<PixelBuffer>(new PixelBuffer(
      Texture::wrap(width, height, PixelFormat::bgra8Srgb, bytesPerRow, std::move(owner), bytes)));
}

}  // namespace zoetra
