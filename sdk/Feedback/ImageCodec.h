// Screenshot images: PNG and JPEG recognised by content, decoded to 8-bit RGB(A), written as bare PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace beaconry {

enum class ImageType { png, jpeg };

// Decoded pixels, rows top to bottom without padding; 3 channels (RGB) or 4 (RGBA).
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 3;
  std::vector<std::uint8_t> pixels;
};

// PNG by its 8-byte signature, JPEG by its start (FF D8 FF); anything else is no type.
std::optional<ImageType> imageTypeOf(std::span<const std::uint8_t> data) noexcept;

// Decodes the first image of a PNG or JPEG. The dimensions are read from the header first and
// `acceptDimensions(width, height)` must approve them before any pixel memory is taken. Palette, grey,
// 16-bit and transparency are expanded; JPEG grey and CMYK become RGB. No orientation is applied.
// Nothing for data the codec refuses (truncated, bad checksums, warnings included) or dimensions
// refused. Never throws for bad data; std::bad_alloc may escape.
template <class Accept>
std::optional<RgbImage> decodeImage(std::span<const std::uint8_t> data, Accept&& acceptDimensions);

// A PNG with only IHDR, IDAT and IEND chunks: RGB when every pixel is opaque, else RGBA; default
// compression. Nothing when the encoder fails or the file would pass `limit` bytes (writing stops
// there).
std::optional<std::vector<std::uint8_t>> encodePng(const RgbImage& image, std::size_t limit);

namespace detail {
using DimensionCheck = bool (*)(void* context, std::uint32_t width, std::uint32_t height);
std::optional<RgbImage> decodeImage(std::span<const std::uint8_t> data, DimensionCheck check, void* context);
}  // namespace detail

template <class Accept>
std::optional<RgbImage> decodeImage(std::span<const std::uint8_t> data, Accept&& acceptDimensions) {
  return detail::decodeImage(
      data,
      [](void* context, std::uint32_t width, std::uint32_t height) {
        return static_cast<bool>((*static_cast<std::remove_reference_t<Accept>*>(context))(width, height));
      },
      const_cast<void*>(static_cast<const void*>(&acceptDimensions)));
}

}  // namespace beaconry
