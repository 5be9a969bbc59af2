// Sticker thumbnail benchmarks: the 160-pixel picture of a 4000 × 3000 PNG, JPEG, WebP and HEIC
// file, decoded on one core with the cache emptied before each round (target under 150 ms each). A
// HEIC without a stored thumbnail decodes whole, and is measured apart.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "ImageFixtures.h"
#include "Views/Overlays/StickerThumbnails.h"

namespace {

// Gradients and shapes, so each file compresses as a photo does rather than as one flat colour.
QImage photoLike() {
  QImage image(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = qRgb((x / 4) & 255, (y / 3) & 255, ((x ^ y) / 8) & 255);
  }
  QPainter painter(&image);
  for (int i = 0; i < 40; ++i) {
    painter.setBrush(QColor::fromHsv(i * 37 % 360, 180, 220));
    painter.drawEllipse((i * 97) % 3600, (i * 61) % 2700, 400, 300);
  }
  return image;
}

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

QUrl fixture(const QString& name, const QByteArray& bytes) {
  QFile file(folder().filePath(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return QUrl::fromLocalFile(file.fileName());
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 85);
  return bytes;
}

enum Format { png, jpeg, webpFile, heic, heicWhole };

QUrl file(Format format) {
  static const QImage picture = photoLike();
  switch (format) {
    case png: {
      static const QUrl url = fixture("photo.png", encoded(picture, "PNG"));
      return url;
    }
    case jpeg: {
      static const QUrl url = fixture("photo.jpg", encoded(picture, "JPG"));
      return url;
    }
    case webpFile: {
      static const QUrl url = fixture("photo.webp", zoetra::testing::webpBytes(picture, 80));
      return url;
    }
    case heic: {
      // As cameras store them: with a 320-pixel thumbnail.
      static const QUrl url = [] {
        const std::optional<QByteArray> bytes = zoetra::testing::heicBytes(picture, 1, picture, 320);
        return bytes ? fixture("photo.heic", *bytes) : QUrl();
      }();
      return url;
    }
    case heicWhole: {
      static const QUrl url = [] {
        const std::optional<QByteArray> bytes = zoetra::testing::heicBytes(picture);
        return bytes ? fixture("whole.heic", *bytes) : QUrl();
      }();
      return url;
    }
  }
  return {};
}

void BM_Thumbnail(benchmark::State& state) {
  const QUrl url = file(static_cast<Format>(state.range(0)));
  if (url.isEmpty()) {
    state.SkipWithError("this format cannot be written here");
    return;
  }
  zoetra::StickerThumbnails thumbnails;
  for (auto _ : state) {
    // Decoded on this thread: the measure is one core's work.
    const std::optional<QImage> image = thumbnails.load(url);
    if (!image || image->width() != 160) {
      state.SkipWithError("no 160-pixel thumbnail");
      return;
    }
    thumbnails.evict(url);
  }
}
BENCHMARK(BM_Thumbnail)
    ->ArgName("png_jpeg_webp_heic_heicWithoutThumbnail")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
