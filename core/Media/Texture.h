// Texture: a two-dimensional picture in one of the renderer's pixel formats, its pixels shared by pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace zoetra {

enum class PixelFormat : uint8_t {
  // B, G, R, A bytes; colour sRGB-encoded and premultiplied as encode(C)·α. Every 8-bit picture.
  bgra8Srgb,
  // R, G, B, A 32-bit floats, linear light, premultiplied. Sheets the kernels draw on.
  rgbaFloat,
  // One coverage byte per pixel (masks).
  r8Coverage,
  // R, G, B, A bytes taken as they are, without colour decoding (look tables).
  rgba8Raw,
};

int bytesPerPixel(PixelFormat format);

// A handle to pixels: copies share the same memory, which lives as long as any handle (or whatever
// owner it was wrapped with). A texture handed to a cache or to another thread is never written
// again; only its maker writes it, before handing it on. Rows run top to bottom.
class Texture {
 public:
  // The largest side a texture may have; the renderer stands in for a graphics device, whose
  // textures stop there too, and it keeps a bad size from reserving gigabytes.
  static constexpr int maxSide = 16384;

  // A null texture: no pixels, size 0.
  Texture() = default;

  // A new texture, zero-filled, rows packed. None for a side that is not positive or above
  // maxSide, or when the memory cannot be had.
  static std::optional<Texture> make(int width, int height, PixelFormat format);
  // Wraps pixels that someone else owns, without copying; `owner` is kept alive by every copy of
  // the texture. `bytesPerRow` must be at least width × bytesPerPixel(format).
  static Texture wrap(int width, int height, PixelFormat format, std::ptrdiff_t bytesPerRow,
                      std::shared_ptr<const void> owner, const uint8_t* pixels);

  bool isNull() const { return pixels_ == nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  std::ptrdiff_t bytesPerRow() const { return bytesPerRow_; }

  const uint8_t* row(int y) const { return pixels_ + y * bytesPerRow_; }
  // For the texture's maker only; see the class comment.
  uint8_t* mutableRow(int y) const { return const_cast<uint8_t*>(row(y)); }
  const float* floatRow(int y) const { return reinterpret_cast<const float*>(row(y)); }
  float* mutableFloatRow(int y) const { return reinterpret_cast<float*>(mutableRow(y)); }

  // Bytes of pixels make() allocated that are not yet freed, over the whole process.
  static std::uint64_t allocatedBytes();
  // How many textures make() has made, over the whole process.
  static std::uint64_t madeCount();

  // Whether both handles share the same pixels.
  bool sharesPixelsWith(const Texture& other) const { return pixels_ == other.pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::bgra8Srgb;
  std::ptrdiff_t bytesPerRow_ = 0;
  std::shared_ptr<const void> owner_;
  const uint8_t* pixels_ = nullptr;
};

}  // namespace zoetra
