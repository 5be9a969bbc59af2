// Texture: pixel formats and allocation.
#include "Media/Texture.h"

#include <atomic>
#include <cstdlib>

namespace zoetra {

namespace {

// Raised when make() allocates and lowered when the last handle frees, from any thread.
std::atomic<std::uint64_t> liveBytes{0};
std::atomic<std::uint64_t> made{0};

}  // namespace

int bytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::bgra8Srgb:
      return 4;
    case PixelFormat::rgbaFloat:
      return 16;
    case PixelFormat::r8Coverage:
      return 1;
    case PixelFormat::rgba8Raw:
      return 4;
  }
  return 4;
}

std::optional<Texture> Texture::make(int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return std::nullopt;
  // Within maxSide the byte count fits easily in 64 bits.
  const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * bytesPerPixel(format);
  const size_t size = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
  // calloc: large blocks come as fresh zero pages, so an unused or partly used sheet costs no
  // clearing; glibc aligns to 16 bytes, enough for the kernels' vector loads.
  auto* bytes = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!bytes) return std::nullopt;
  Texture texture;
  texture.width_ = width;
  texture.height_ = height;
  texture.format_ = format;
  texture.bytesPerRow_ = rowBytes;
  liveBytes.fetch_add(size, std::memory_order_relaxed);
  made.fetch_add(1, std::memory_order_relaxed);
  texture.owner_ = std::shared_ptr<const uint8_t>(bytes, [size](const uint8_t* p) {
    std::free(const_cast<uint8_t*>(p));
    liveBytes.fetch_sub(size, std::memory_order_relaxed);
  });
  texture.pixels_ = bytes;
  return texture;
}

std::uint64_t Texture::allocatedBytes() { return liveBytes.load(std::memory_order_relaxed); }

std::uint64_t Texture::madeCount() { return made.load(std::memory_order_relaxed); }

Texture Texture::wrap(int width, int height, PixelFormat format, std::ptrdiff_t bytesPerRow,
                      std::shared_ptr<const void> owner, const uint8_t* pixels) {
  Texture texture;
  texture.width_ = width;
  texture.height_ = height;
  texture.format_ = format;
  texture.bytesPerRow_ = bytesPerRow;
  texture.owner_ = std::move(owner);
  texture.pixels_ = pixels;
  return texture;
}

}  // namespace zoetra
