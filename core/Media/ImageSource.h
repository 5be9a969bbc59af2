// ImageSource: what an image file declares about itself (size, alpha, frames, delays), without
// decoding a pixel.
#pragma once

#include <QByteArrayView>
#include <QString>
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
};

namespace imageprobe {
// The format readers, exposed for the probe's dispatch and for tests.
std::optional<ImageSource> png(QByteArrayView bytes);
std::optional<ImageSource> gif(QByteArrayView bytes);
std::optional<ImageSource> webp(QByteArrayView bytes);
std::optional<ImageSource> heic(QByteArrayView bytes);
std::optional<ImageSource> qtReader(QByteArrayView bytes, ImageSource::Format format);
}  // namespace imageprobe

}  // namespace zoetra
