// Screenshot images on libpng and libjpeg-turbo.
//
// Both libraries report errors by longjmp. Every codec call therefore sits in a small function that
// calls setjmp itself and keeps nothing but trivially destructible locals between setjmp and the call;
// buffers and cleanup live in the callers, which never call setjmp.
#include "Feedback/ImageCodec.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace beaconry {

namespace {

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// --- PNG reading ---

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void pngReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->position) png_error(png, "truncated");
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngIgnoreWarning(png_structp, png_const_charp) {}

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

bool pngReadHeader(png_structp png, png_infop info, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  return true;
}

// Sets the expansions to 8-bit RGB(A); gives the channel count and row size after them.
bool pngPrepare(png_structp png, png_infop info, int* channels, std::size_t* rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *channels = png_get_channels(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool pngReadPixels(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);  // checks the chunks after the image data up to IEND
  return true;
}

struct PngReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadGuard() { png_destroy_read_struct(&png, &info, nullptr); }
};

std::optional<RgbImage> decodePng(std::span<const std::uint8_t> data, detail::DimensionCheck check,
                                  void* context) {
  PngReadGuard guard;
  guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnoreWarning);
  if (guard.png == nullptr) return std::nullopt;
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return std::nullopt;
  PngSource source{data.data(), data.size(), 0};
  png_set_read_fn(guard.png, &source, pngReadBytes);
  // A hostile header or chunk must not make the library allocate: dimensions past what the pixel
  // limit allows at all, and decompressed ancillary chunks, are bounded before anything is read.
  png_set_user_limits(guard.png, 20'000'000, 20'000'000);
  png_set_chunk_malloc_max(guard.png, 8u << 20);
  png_set_chunk_cache_max(guard.png, 256);
  png_set_crc_action(guard.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  // Chunks the library does not know (animation frames among them) are skipped, never kept.
  png_set_keep_unknown_chunks(guard.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);

  PngHeader header;
  if (!pngReadHeader(guard.png, guard.info, &header)) return std::nullopt;
  if (header.width == 0 || header.height == 0 || !check(context, header.width, header.height)) {
    return std::nullopt;
  }
  int channels = 0;
  std::size_t rowBytes = 0;
  if (!pngPrepare(guard.png, guard.info, &channels, &rowBytes)) return std::nullopt;
  if ((channels != 3 && channels != 4) || rowBytes != std::size_t{header.width} * channels) {
    return std::nullopt;
  }
  RgbImage image;
  image.width = header.width;
  image.height = header.height;
  image.channels = channels;
  image.pixels.resize(rowBytes * header.height);
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = image.pixels.data() + y * rowBytes;
  if (!pngReadPixels(guard.png, rows.data())) return std::nullopt;
  return image;
}

// --- JPEG reading ---

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Scans of a progressive file beyond any real encoder's count: a small file of thousands of scans
// would otherwise keep the decoder busy for minutes.
constexpr long maximumJpegScans = 1'000;

[[noreturn]] void jpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings (a premature end, corrupt entropy data) mean damaged data, which is refused like an error.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0) jpegFail(info);
}
void jpegIgnoreOutput(j_common_ptr) {}

void jpegProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > maximumJpegScans) jpegFail(info);
}

bool jpegReadHeader(jpeg_decompress_struct* info, JpegErrors* errors, const std::uint8_t* data,
                    std::size_t size) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

bool jpegReadPixels(jpeg_decompress_struct* info, JpegErrors* errors, std::uint8_t* pixels,
                    std::size_t rowBytes) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(info);
  if (static_cast<std::size_t>(info->output_width) * info->output_components != rowBytes) return false;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = pixels + std::size_t{info->output_scanline} * rowBytes;
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(info);
  return true;
}

struct JpegGuard {
  jpeg_decompress_struct* info;
  ~JpegGuard() { jpeg_destroy_decompress(info); }
};

std::optional<RgbImage> decodeJpeg(std::span<const std::uint8_t> data, detail::DimensionCheck check,
                                   void* context) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFail;
  errors.manager.emit_message = jpegMessage;
  errors.manager.output_message = jpegIgnoreOutput;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpegProgress;

  // Creation happens inside the header reader; destroying a struct that was never created is safe
  // because it is zeroed (its memory manager is null).
  JpegGuard guard{&info};
  if (!jpegReadHeader(&info, &errors, data.data(), data.size())) return std::nullopt;
  info.progress = &progress;
  if (info.image_width == 0 || info.image_height == 0 ||
      !check(context, info.image_width, info.image_height)) {
    return std::nullopt;
  }
  // The library turns grey and YCbCr into RGB itself; CMYK and YCCK come out as CMYK, converted below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  const int components = cmyk ? 4 : 3;
  const std::size_t rowBytes = std::size_t{info.image_width} * components;
  std::vector<std::uint8_t> pixels(rowBytes * info.image_height);
  if (!jpegReadPixels(&info, &errors, pixels.data(), rowBytes)) return std::nullopt;

  RgbImage image;
  image.width = info.image_width;
  image.height = info.image_height;
  image.channels = 3;
  if (!cmyk) {
    image.pixels = std::move(pixels);
    return image;
  }
  // Adobe's writers store CMYK inverted (0 is full ink); files without the Adobe marker are read
  // as plain CMYK.
  const bool inverted = info.saw_Adobe_marker;
  image.pixels.resize(std::size_t{image.width} * image.height * 3);
  for (std::size_t i = 0, o = 0; i < pixels.size(); i += 4, o += 3) {
    const unsigned k = inverted ? pixels[i + 3] : 255u - pixels[i + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned ink = inverted ? pixels[i + c] : 255u - pixels[i + c];
      image.pixels[o + c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
  }
  return image;
}

// --- PNG writing ---

struct PngSink {
  std::vector<std::uint8_t>* out;
  std::size_t limit;
};

void pngWriteBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (count > sink->limit - sink->out->size()) png_error(png, "too large");
  try {
    sink->out->insert(sink->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void pngFlush(png_structp) {}

bool pngWrite(png_structp png, png_infop info, const RgbImage* image, bool opaque, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, image->width, image->height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Opaque RGBA rows lose their alpha byte on the way out.
  if (opaque && image->channels == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

struct PngWriteGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteGuard() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

std::optional<ImageType> imageTypeOf(std::span<const std::uint8_t> data) noexcept {
  if (data.size() >= sizeof pngSignature &&
      std::memcmp(data.data(), pngSignature, sizeof pngSignature) == 0) {
    return ImageType::png;
  }
  if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageType::jpeg;
  return std::nullopt;
}

std::optional<RgbImage> detail::decodeImage(std::span<const std::uint8_t> data, DimensionCheck check,
                                            void* context) {
  const auto type = imageTypeOf(data);
  if (!type) return std::nullopt;
  return *type == ImageType::png ? decodePng(data, check, context) : decodeJpeg(data, check, context);
}

std::optional<std::vector<std::uint8_t>> encodePng(const RgbImage& image, std::size_t limit) {
  if (image.width == 0 || image.height == 0 || (image.channels != 3 && image.channels != 4) ||
      image.pixels.size() != std::size_t{image.width} * image.height * image.channels) {
    return std::nullopt;
  }
  bool opaque = true;
  if (image.channels == 4) {
    for (std::size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;
  }
  std::vector<png_bytep> rows(image.height);
  const std::size_t rowBytes = std::size_t{image.width} * image.channels;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * rowBytes);
  }
  std::vector<std::uint8_t> out;
  PngSink sink{&out, limit};
  PngWriteGuard guard;
  guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnoreWarning);
  if (guard.png == nullptr) return std::nullopt;
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return std::nullopt;
  png_set_write_fn(guard.png, &sink, pngWriteBytes, pngFlush);
  if (!pngWrite(guard.png, guard.info, &image, opaque, rows.data())) return std::nullopt;
  return out;
}

}  // namespace beaconry
