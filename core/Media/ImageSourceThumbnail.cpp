// Small upright first frames of image files, read at the reduced size where the reader can.
#include <webp/decode.h>
#include <webp/demux.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <memory>

#include "Media/FileBytes.h"
#include "Media/ImageSource.h"

namespace zoetra {

namespace {

// The size a picture of `stored` takes within the box: never enlarged, each side at least 1.
QSize boxed(QSize stored, int longestSide) {
  if (stored.width() <= longestSide && stored.height() <= longestSide) return stored;
  return stored.scaled(longestSide, longestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage fitted(const QImage& image, int longestSide) {
  if (image.width() <= longestSide && image.height() <= longestSide) return image;
  return image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> readSmall(QIODevice& device, int longestSide) {
  QImageReader reader(&device);
  reader.setAutoTransform(true);
  // The stored size: the reader scales before it turns the picture upright, and fitting a box
  // with equal sides is the same either way round.
  const QSize stored = reader.size();
  if (stored.isValid() && boxed(stored, longestSide) != stored)
    reader.setScaledSize(boxed(stored, longestSide));
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return fitted(image, longestSide);
}

// A WebP decoded by libwebp straight to the box's size, as the reader cannot: its first frame, when
// that frame covers the canvas (every still, most animations), since a first frame composes over
// nothing but the empty canvas. Nothing otherwise, or for data that does not decode.
std::optional<QImage> webpSmall(QByteArrayView bytes, const ImageSource& probed, int longestSide) {
  const WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())};
  const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data), WebPDemuxDelete);
  if (!demux) return std::nullopt;
  WebPIterator first;
  if (!WebPDemuxGetFrame(demux.get(), 1, &first)) return std::nullopt;
  // The fragment points into `bytes`, which outlive the iterator.
  const WebPData fragment = first.fragment;
  const bool wholeCanvas = first.x_offset == 0 && first.y_offset == 0 && first.width == probed.width &&
                           first.height == probed.height;
  const bool alpha = probed.hasAlpha || first.has_alpha;
  WebPDemuxReleaseIterator(&first);
  if (!wholeCanvas) return std::nullopt;

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::nullopt;
  const QSize size = boxed(QSize(probed.width, probed.height), longestSide);
  if (size != QSize(probed.width, probed.height)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
  }
  // Opaque pictures keep their opaque format; premultiplied B, G, R, A bytes are
  // Format_ARGB32_Premultiplied, and libwebp scales alpha before it multiplies.
  QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (image.isNull()) return std::nullopt;
  config.output.colorspace = alpha ? MODE_bgrA : MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.bits();
  config.output.u.RGBA.stride = int(image.bytesPerLine());
  config.output.u.RGBA.size = size_t(image.sizeInBytes());
  const VP8StatusCode status = WebPDecode(fragment.bytes, fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::nullopt;

  WebPChunkIterator icc;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &icc)) {
    image.setColorSpace(QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char*>(icc.chunk.bytes), qsizetype(icc.chunk.size))));
    WebPDemuxReleaseChunkIterator(&icc);
  }
  return image;
}

}  // namespace

std::optional<QImage> ImageSource::decodeThumbnail(QByteArrayView bytes, int longestSide) {
  const std::optional<ImageSource> probed = probe(bytes);
  if (!probed || longestSide < 1) return std::nullopt;
  if (probed->format == Format::heic) {
    if (std::optional<QImage> stored = imagedecode::heicThumbnail(bytes, *probed, longestSide)) {
      if (std::optional<QImage> converted = imagedecode::toSrgbPremultiplied(std::move(*stored)))
        return fitted(*converted, longestSide);
    }
    const std::optional<QImage> whole = decodeFrame(bytes, 0);
    if (!whole) return std::nullopt;
    return fitted(*whole, longestSide);
  }
  if (probed->format == Format::webp) {
    if (std::optional<QImage> small = webpSmall(bytes, *probed, longestSide)) return small;
  }
  QByteArray copy = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&copy);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  return readSmall(buffer, longestSide);
}

std::optional<QImage> ImageSource::decodeThumbnailFile(const QString& path, int longestSide) {
  return readFileBytes(path,
                       [longestSide](QByteArrayView bytes) { return decodeThumbnail(bytes, longestSide); });
}

}  // namespace zoetra
