// Images made by the tests themselves: PNG files built chunk by chunk (so headers, checksums and
// ancillary chunks can be chosen freely) and JPEG files written with libjpeg-turbo.
#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace beaconry::test {

using Bytes = std::vector<std::uint8_t>;

inline void putBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One PNG chunk with its length and CRC.
inline Bytes pngChunk(std::string_view type, const Bytes& data) {
  Bytes out;
  putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putBigEndian32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

inline Bytes pngIhdr(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0) {
  Bytes data;
  putBigEndian32(data, width);
  putBigEndian32(data, height);
  data.insert(data.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType), 0, 0,
                           static_cast<std::uint8_t>(interlace)});
  return pngChunk("IHDR", data);
}

inline Bytes zlibCompressed(const Bytes& raw, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
    throw std::runtime_error("zlib failed");
  }
  out.resize(size);
  return out;
}

// A PNG of the given header chunk, extra chunks before the image data, and the raw (filtered)
// scanlines compressed into one IDAT.
inline Bytes pngFile(const Bytes& ihdr, const Bytes& rawScanlines, const std::vector<Bytes>& extraChunks = {},
                     int level = Z_DEFAULT_COMPRESSION) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), ihdr.begin(), ihdr.end());
  for (const auto& chunk : extraChunks) out.insert(out.end(), chunk.begin(), chunk.end());
  const auto idat = pngChunk("IDAT", zlibCompressed(rawScanlines, level));
  out.insert(out.end(), idat.begin(), idat.end());
  const auto iend = pngChunk("IEND", {});
  out.insert(out.end(), iend.begin(), iend.end());
  return out;
}

// An 8-bit RGB PNG of one colour.
inline Bytes solidPng(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b, const std::vector<Bytes>& extraChunks = {}) {
  Bytes raw;
  raw.reserve((std::size_t{width} * 3 + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {r, g, b});
  }
  return pngFile(pngIhdr(width, height, 8, 2), raw, extraChunks, 1);
}

// The chunk types of a PNG file in order; empty when it does not start with the signature.
inline std::vector<std::string> pngChunkTypes(const Bytes& png) {
  std::vector<std::string> types;
  if (png.size() < 8) return types;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                                 (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    at += 12 + std::size_t{length};
  }
  return types;
}

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  Bytes data;
};

// Decodes a PNG to RGBA with libpng's simplified reader.
inline Pixels readPngRgba(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) throw std::runtime_error("bad png");
  image.format = PNG_FORMAT_RGBA;
  Pixels out{image.width, image.height, 4, Bytes(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr))
    throw std::runtime_error("bad png");
  return out;
}

// A JPEG of `pixels` (channels 1 grey, 3 RGB or 4 CMYK), with an optional APP1 marker.
inline Bytes writeJpeg(const Pixels& pixels, int quality = 90, const Bytes& app1 = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = pixels.width;
  info.image_height = pixels.height;
  info.input_components = pixels.channels;
  info.in_color_space = pixels.channels == 1 ? JCS_GRAYSCALE : pixels.channels == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!app1.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  const std::size_t rowBytes = std::size_t{pixels.width} * pixels.channels;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data.data() + info.next_scanline * rowBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// RGB pixels as libjpeg-turbo decodes `jpeg`.
inline Pixels readJpegRgb(const Bytes& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Pixels out{info.output_width, info.output_height, 3,
             Bytes(std::size_t{info.output_width} * info.output_height * 3)};
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data.data() + std::size_t{info.output_scanline} * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// An RGB gradient running smoothly across and down.
inline Pixels gradient(std::uint32_t width, std::uint32_t height) {
  Pixels out{width, height, 3, Bytes(std::size_t{width} * height * 3)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      auto* p = &out.data[(std::size_t{y} * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = 128;
    }
  }
  return out;
}

}  // namespace beaconry::test
