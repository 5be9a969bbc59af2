// ImageSource: what an image file declares about itself (size, alpha, frames, delays), without
// decoding a pixel.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zoetra {

// The metadata probe behind image loading. PNG (with animation chunks) and GIF are walked by our own
// readers, WebP through libwebp's demuxer, HEIC through libheif, JPEG and TIFF through QImageReader.
// The format is recognised by the leading bytes, never by the file name. Plain value; the probes are
// reentrant and may run on any thread.
struct ImageSource {
  enum class Format { png, gif, webp, heic, jpeg, tiff };

  Format format = Format::png;
  // Upright size: a stored orientation (EXIF, HEIC rotation and mirroring) is already applied, so a
  // portrait photo stored sideways reports its portrait size. Both are at least 1.
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  // One entry per frame, in order (at least one): the frame's own delay in seconds as the file states
  // it, before any clamping; nothing when the frame states none (a GIF frame without a graphic
  // control block, every frame of a still or a HEIC sequence).
  std::vector<std::optional<double>> frameDelays;

  int frameCount() const { return static_cast<int>(frameDelays.size()); }

  // Nothing for bytes that are no image of the formats above, or whose header is truncated, damaged
  // or declares no usable size. Never allocates in proportion to what a header claims.
  static std::optional<ImageSource> probe(QByteArrayView bytes);
  // The same for a file, read through a memory map; nothing when the file cannot be opened.
  static std::optional<ImageSource> probeFile(const QString& path);

  // Frame `index` of the image as the file shows it: frame min(index, frameCount() - 1) (a negative
  // index is frame 0), composed over the earlier frames where the format asks for it, upright, at the
  // image's own size, converted to sRGB and premultiplied (Format_ARGB32_Premultiplied: B, G, R, A in
  // memory). Nothing for bytes the probe refuses, data that does not decode, a side above 16384
  // pixels, and animated PNGs whose frames break the format's rules (a rectangle outside the canvas,
  // sequence numbers out of order, frame data too short for its size). Reentrant.
  static std::optional<QImage> decodeFrame(QByteArrayView bytes, int index);
  // The same for a file, read through a memory map; nothing when the file cannot be read.
  static std::optional<QImage> decodeFrameFile(const QString& path, int index);
  // Frame `index` of a file as decodeFrameFile gives it, except that a still image whose decoded
  // pixels would pass imagedecode::kWholeStillBytes comes out fitted under that many bytes (sRGB,
  // premultiplied, upright), read at the reduced size where the reader can scale (JPEG, WebP). A
  // large photo then costs a picture the size of the ones shown instead of hundreds of megabytes.
  static std::optional<QImage> decodeFrameFileWithin(const QString& path, int index);
  // Frame 0, upright, fitted within `longestSide` pixels (never enlarged). JPEG, PNG, GIF and TIFF
  // are read at the reduced size where the format allows it (a large JPEG never decodes whole); WebP
  // is decoded straight to that size when its first frame covers the canvas, as every still's does.
  // HEIC takes its smallest embedded thumbnail that fills the box, in sRGB like its frames; without
  // one it is decoded whole, turned upright, then scaled. Nothing for what does not decode.
  // Reentrant.
  static std::optional<QImage> decodeThumbnail(QByteArrayView bytes, int longestSide);
  static std::optional<QImage> decodeThumbnailFile(const QString& path, int longestSide);
};

namespace imageprobe {
// The format readers, exposed for the probe's dispatch and for tests.
std::optional<ImageSource> png(QByteArrayView bytes);
std::optional<ImageSource> gif(QByteArrayView bytes);
std::optional<ImageSource> webp(QByteArrayView bytes);
std::optional<ImageSource> heic(QByteArrayView bytes);
std::optional<ImageSource> qtReader(QByteArrayView bytes, ImageSource::Format format);
}  // namespace imageprobe

namespace imagedecode {
// The frame decoders behind decodeFrame, for its dispatch and for tests. Each takes the probe's
// record of the same bytes and an index already within 0 ... frameCount() - 1, and returns the frame
// in the colour space the file declares (decodeFrame converts it to sRGB).
std::optional<QImage> animatedPng(QByteArrayView bytes, const ImageSource& probed, int index);
std::optional<QImage> webp(QByteArrayView bytes, const ImageSource& probed, int index);
std::optional<QImage> heic(QByteArrayView bytes, const ImageSource& probed, int index);
// The smallest thumbnail stored with the first image whose longer side is at least `longestSide`
// and which lies the same way round as the upright image, decoded upright; nothing without one.
std::optional<QImage> heicThumbnail(QByteArrayView bytes, const ImageSource& probed, int longestSide);
std::optional<QImage> qtReader(QByteArrayView bytes, const ImageSource& probed, int index);

// The image in sRGB, premultiplied (Format_ARGB32_Premultiplied), as decodeFrame hands frames out.
std::optional<QImage> toSrgbPremultiplied(QImage image);

// The CRC-32 of PNG chunks (ISO 3309), over a chunk's type and data.
uint32_t pngCrc(const uint8_t* data, size_t size);

// The largest side decodeFrame hands out: that of the renderer's textures.
constexpr int kMaxSide = 16384;
// The most decoded bytes of a still that decodeFrameFileWithin hands out whole: a 4K photo fits.
constexpr int64_t kWholeStillBytes = int64_t(96) << 20;
}  // namespace imagedecode

}  // namespace zoetra
