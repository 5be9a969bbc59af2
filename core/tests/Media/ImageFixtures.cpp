// Builders of the small image files the media tests read.
#include "ImageFixtures.h"

#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <QBuffer>
#include <QtEndian>
#include <cstring>
#include <vector>

#include "Media/ImageSource.h"

namespace zoetra::testing {

namespace {

// Uses imagedecode::pngCrc from the media code, so chunks built here carry the checksum that code
// computes.
uint32_t crc32(const QByteArray& bytes) {
  return imagedecode::pngCrc(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

QByteArray be32(uint32_t v) {
  QByteArray out(4, '\0');
  qToBigEndian(v, out.data());
  return out;
}

QByteArray be16(uint16_t v) {
  QByteArray out(2, '\0');
  qToBigEndian(v, out.data());
  return out;
}

// The CRC covers the type and the data, while the length field counts the data alone: an empty
// IEND has length 0 but a CRC over its four type bytes. `type` must supply at least four
// characters.
QByteArray chunk(const char* type, const QByteArray& data) {
  const QByteArray typed = QByteArray(type, 4) + data;
  return be32(uint32_t(data.size())) + typed + be32(crc32(typed));
}

// The chunks of a PNG after its signature, as (type, data) pairs.
std::vector<std::pair<QByteArray, QByteArray>> chunks(const QByteArray& png) {
  std::vector<std::pair<QByteArray, QByteArray>> out;
  // Starts behind the 8-byte signature. A chunk has 12 bytes around its data (length, type, CRC),
  // so a 13-byte IHDR at 8 puts the next chunk at 33. CRCs are not checked here.
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const uint32_t length = qFromBigEndian<uint32_t>(png.constData() + at);
    out.emplace_back(png.mid(at + 4, 4), png.mid(at + 8, length));
    at += 12 + length;
  }
  return out;
}

// The 26 bytes of an fcTL: a 4 x 4 rectangle at offset 0, 0, then the delay as a fraction of a
// second, with dispose and blend both 0.
QByteArray frameControl(uint32_t sequence, const ApngFrame& frame) {
  return be32(sequence) + be32(4) + be32(4) + be32(0) + be32(0) + be16(frame.delayNum) +
         be16(frame.delayDen) + QByteArray(2, '\0');
}

}  // namespace

QImage testPicture(int w, int h, int seed, bool alpha) {
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Steps the hue by 67 degrees: seeds 0, 1 and 2 give 0, 67 and 134. As 67 and 360 share no
  // factor, hues repeat only after 360 seeds.
  image.fill(QColor::fromHsv((seed * 67) % 360, 200, 200, alpha ? 128 : 255));
  return image;
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Takes a still PNG apart and writes its pixels again for each frame, so frames differ only in
// their delays. `declaredFrames` changes just the number in acTL, which lets a test declare a
// count that disagrees with the frames present.
QByteArray apngBytes(const std::vector<ApngFrame>& frames, std::optional<uint32_t> declaredFrames) {
  const QByteArray still = pngBytes(testPicture(4, 4, 1));
  QByteArray out = still.left(8);
  QByteArray idat;
  for (const auto& [type, data] : chunks(still)) {
    if (type == "IHDR") {
      out += chunk("IHDR", data);
      // acTL has to come before the first IDAT; its second number, 0 plays, means looping without
      // end.
      out += chunk("acTL", be32(declaredFrames.value_or(uint32_t(frames.size()))) + be32(0));
    } else if (type == "IDAT") {
      // An encoder may split one zlib stream over several IDAT chunks, so the parts are joined
      // before being written as one chunk.
      idat += data;
    }
  }
  // fcTL and fdAT share one numbering and IDAT has none: two frames give fcTL 0, IDAT, fcTL 1,
  // fdAT 2.
  uint32_t sequence = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    out += chunk("fcTL", frameControl(sequence++, frames[i]));
    // The first frame is the default image; later frames carry the same pixels as frame data.
    out += i == 0 ? chunk("IDAT", idat) : chunk("fdAT", be32(sequence++) + idat);
  }
  return out + chunk("IEND", {});
}

QByteArray flatPng(uint32_t width, uint32_t height, QRgb colour) {
  // Made before the library's error jump is set, which would skip its release.
  std::vector<png_byte> row(size_t(width) * 3);
  for (uint32_t x = 0; x < width; ++x) {
    row[3 * x] = png_byte(qRed(colour));
    row[3 * x + 1] = png_byte(qGreen(colour));
    row[3 * x + 2] = png_byte(qBlue(colour));
  }
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error in any call below jumps back here with a nonzero value, and the result is then
  // empty. `info` is tested first because png_jmpbuf needs a valid `png`.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp writer, png_bytep data, size_t size) {
        static_cast<QByteArray*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<const char*>(data), qsizetype(size));
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The same row serves for every line, so memory grows with the width and not with the height.
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

QByteArray pngChunk(const char* type, const QByteArray& data) { return chunk(type, data); }

QByteArray pngImageData(const QByteArray& png) {
  QByteArray idat;
  for (const auto& [type, data] : chunks(png)) {
    if (type == "IDAT") idat += data;
  }
  return idat;
}

QByteArray apngFromPictures(uint32_t width, uint32_t height, const std::vector<ApngPicture>& frames) {
  QByteArray out = QByteArray("\x89PNG\r\n\x1a\n", 8);
  // The tail is bit depth 8 and colour type 6 (RGBA), then default compression and filter, no
  // interlacing. The explicit size keeps the zero bytes.
  out += chunk("IHDR", be32(width) + be32(height) + QByteArray("\x08\x06\0\0\0", 5));
  out += chunk("acTL", be32(uint32_t(frames.size())) + be32(0));
  uint32_t sequence = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const ApngPicture& frame = frames[i];
    // The pixel data does not say its own layout, so each picture must be encoded as the RGBA that
    // the IHDR declares.
    const QImage rgba = frame.image.convertToFormat(QImage::Format_ARGB32);
    const QByteArray idat = pngImageData(pngBytes(rgba));
    const uint32_t control = frame.sequence.value_or(sequence);
    // An override shifts all that follows: control number 5 gives this frame's fdAT 6 and the next
    // fcTL 7.
    sequence = control + 1;
    out += chunk("fcTL", be32(control) + be32(uint32_t(rgba.width())) + be32(uint32_t(rgba.height())) +
                             be32(frame.x) + be32(frame.y) + be16(10) + be16(100) + char(frame.dispose) +
                             char(frame.blend));
    out += i == 0 ? chunk("IDAT", idat) : chunk("fdAT", be32(sequence++) + idat);
  }
  return out + chunk("IEND", {});
}

QByteArray gifBytes(const std::vector<std::optional<uint16_t>>& delaysCs, bool transparent,
                    uint16_t screenWidth, uint16_t screenHeight) {
  QByteArray out("GIF89a");
  auto u8 = [&](unsigned v) { out.append(char(v & 0xff)); };
  // GIF stores 16-bit numbers low byte first.
  auto u16 = [&](unsigned v) {
    u8(v);
    u8(v >> 8);
  };
  u16(screenWidth);
  u16(screenHeight);
  u8(0x80);  // a global table of 2 entries
  u8(0);
  u8(0);
  out.append("\x00\x00\x00\xff\xff\xff", 6);
  for (const auto& delay : delaysCs) {
    // Without this block a frame has neither delay nor transparency, so `transparent` has no
    // effect on it.
    if (delay) {
      u8(0x21);
      u8(0xf9);
      u8(4);
      // The flag makes colour index 0 transparent, and since every pixel is index 0, the whole
      // frame.
      u8(transparent ? 1 : 0);
      u16(*delay);
      u8(0);
      u8(0);
    }
    u8(0x2c);
    u16(0);
    u16(0);
    u16(2);
    u16(2);
    u8(0);
    // Minimum code size 2: clear, four zero pixels, end; the last two codes are 4 bits wide.
    u8(2);
    u8(3);
    // Codes are packed from the lowest bit up: clear (4) and three zeros in 3 bits each, then a
    // zero and end (5) in 4 bits each, 20 bits in three bytes.
    u8(0x04);
    u8(0x00);
    u8(0x05);
    u8(0);
  }
  u8(0x3b);
  return out;
}

QByteArray webpBytes(const QImage& image, float quality) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  uint8_t* output = nullptr;
  // ARGB32 lies in memory as B, G, R, A on little-endian machines, the order this call reads. A
  // failed encoding returns size 0 and so gives an empty array.
  const size_t size = WebPEncodeBGRA(argb.constBits(), argb.width(), argb.height(), int(argb.bytesPerLine()),
                                     quality, &output);
  QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(size));
  WebPFree(output);
  return bytes;
}

QByteArray animatedWebpBytes(const std::vector<int>& durationsMs) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(8, 8, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (size_t i = 0; i < durationsMs.size(); ++i) {
    const QImage picture = testPicture(8, 8, int(i)).convertToFormat(QImage::Format_ARGB32);
    WebPPicture frame;
    WebPPictureInit(&frame);
    // Must be set before WebPPictureAlloc, which otherwise allocates YUV planes instead of `argb`.
    frame.use_argb = 1;
    frame.width = 8;
    frame.height = 8;
    WebPPictureAlloc(&frame);
    // `argb_stride` counts pixels, not bytes; 32 is 8 pixels of 4 bytes.
    for (int y = 0; y < 8; ++y) std::memcpy(frame.argb + y * frame.argb_stride, picture.constScanLine(y), 32);
    WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
    WebPPictureFree(&frame);
    timestamp += durationsMs[i];
  }
  // Frames are added with their start times, so the last one's length needs this closing call:
  // durations 30, 40, 50 start at 0, 30, 70 and end at 120.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  QByteArray out(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

QByteArray jpegWithOrientation(const QImage& image, uint16_t orientation) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  // APP1 "Exif": a big-endian TIFF header and one IFD entry, orientation (0x0112, SHORT, 1 value).
  QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0*", 4) + be32(8) + be16(1) + be16(0x0112) +
                    be16(3) + be32(1) + be16(orientation) + be16(0) + be32(0);
  // The segment length counts its own two bytes but not the marker: 32 bytes of `exif` give 34.
  const QByteArray segment = QByteArray("\xff\xe1", 2) + be16(uint16_t(exif.size() + 2)) + exif;
  // The segment goes directly behind the two-byte start-of-image marker, where readers look for
  // it.
  return jpeg.left(2) + segment + jpeg.mid(2);
}

namespace {

// The image as a libheif picture of interleaved 8-bit RGBA.
heif_image* heifPicture(const QImage& image) {
  // The caller owns the returned picture and must release it.
  heif_image* picture = nullptr;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &picture);
  heif_image_add_plane(picture, heif_channel_interleaved, rgba.width(), rgba.height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
  // Copied row by row because libheif chooses its own stride, which may exceed width times 4.
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(plane + y * stride, rgba.constScanLine(y), size_t(rgba.width()) * 4);
  return picture;
}

}  // namespace

// Also gives nothing when encoding or writing fails, not just when the encoder is absent.
std::optional<QByteArray> heicBytes(const QImage& image, int orientation, const QImage& thumbnail,
                                    int thumbnailSide) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) return std::nullopt;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_image* picture = heifPicture(image);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = heif_orientation(orientation);
  options->save_alpha_channel = image.hasAlphaChannel();
  heif_image_handle* stored = nullptr;
  heif_error encoded = heif_context_encode_image(context, picture, encoder, options, &stored);
  // The thumbnail is attached to the stored main image, so it needs that image's handle and a
  // successful first encoding.
  if (encoded.code == heif_error_Ok && thumbnailSide > 0) {
    heif_image* small = heifPicture(thumbnail);
    encoded = heif_context_encode_thumbnail(context, small, stored, encoder, options, thumbnailSide, nullptr);
    heif_image_release(small);
  }
  heif_image_handle_release(stored);
  heif_encoding_options_free(options);
  std::optional<QByteArray> out;
  if (encoded.code == heif_error_Ok) {
    heif_writer writer{};
    writer.writer_api_version = 1;
    // libheif takes a plain function pointer, so the lambda captures nothing and reaches the
    // output array through `userdata`.
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
      static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    QByteArray bytes;
    // Assigned only after a complete write, so partial output is never returned.
    if (heif_context_write(context, &writer, &bytes).code == heif_error_Ok) out = bytes;
  }
  heif_image_release(picture);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return out;
}

}  // namespace zoetra::testing
