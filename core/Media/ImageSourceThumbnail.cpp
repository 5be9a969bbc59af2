// Small upright first frames of image files, read at the reduced size where the reader can.
#include <QBuffer>
#include <QImageReader>

#include "Media/ImageSource.h"
#include "Media/MappedFile.h"

namespace zoetra {

namespace {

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
  if (stored.isValid() && (stored.width() > longestSide || stored.height() > longestSide)) {
    reader.setScaledSize(
        stored.scaled(longestSide, longestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return fitted(image, longestSide);
}

}  // namespace

std::optional<QImage> ImageSource::decodeThumbnail(QByteArrayView bytes, int longestSide) {
  const std::optional<ImageSource> probed = probe(bytes);
  if (!probed || longestSide < 1) return std::nullopt;
  if (probed->format == Format::heic) {
    const std::optional<QImage> whole = decodeFrame(bytes, 0);
    if (!whole) return std::nullopt;
    return fitted(*whole, longestSide);
  }
  QByteArray copy = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&copy);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  return readSmall(buffer, longestSide);
}

std::optional<QImage> ImageSource::decodeThumbnailFile(const QString& path, int longestSide) {
  return readMappedFile(path,
                        [longestSide](QByteArrayView bytes) { return decodeThumbnail(bytes, longestSide); });
}

}  // namespace zoetra
