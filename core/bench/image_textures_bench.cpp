// Image texture benchmarks: a 1920 × 1080 PNG and the second frame of a 1920 × 1080 animated PNG,
// decoded on a miss and served from the cache on a hit. Fixtures are written here.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "ImageFixtures.h"
#include "Render/ImageTextures.h"

namespace {

constexpr int64_t kFlicksPerSecond = 705'600'000;

// A picture with gradients and shapes, so the PNG compresses as a photo-like frame does, not as
// one flat colour.
QImage busyPicture(int seed) {
  QImage image(1920, 1080, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = qRgb((x + seed) & 255, (y * 3) & 255, (x ^ y) & 255);
  }
  QPainter painter(&image);
  painter.setBrush(QColor::fromHsv(seed * 40 % 360, 200, 220, 160));
  for (int i = 0; i < 20; ++i) painter.drawEllipse(i * 90, (i * 53 + seed * 17) % 900, 200, 160);
  return image;
}

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

QUrl fixture(const QString& name, const QByteArray& bytes) {
  QFile file(folder().filePath(name));
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return QUrl::fromLocalFile(file.fileName());
}

const QUrl& png() {
  static const QUrl url = fixture(QStringLiteral("frame.png"), zoetra::testing::pngBytes(busyPicture(1)));
  return url;
}

const QUrl& apng() {
  static const QUrl url =
      fixture(QStringLiteral("anim.png"),
              zoetra::testing::apngFromPictures(1920, 1080, {{busyPicture(1)}, {busyPicture(2)}}));
  return url;
}

const std::vector<int> kTwoFrames{10, 10};

void BM_StillMiss(benchmark::State& state) {
  png();  // written before timing
  for (auto _ : state) {
    zoetra::ImageTextures textures;
    benchmark::DoNotOptimize(textures.texture(png(), {}, 0));
  }
}
BENCHMARK(BM_StillMiss)->Unit(benchmark::kMillisecond);

void BM_AnimatedSecondFrameMiss(benchmark::State& state) {
  apng();
  for (auto _ : state) {
    zoetra::ImageTextures textures;
    benchmark::DoNotOptimize(textures.texture(apng(), kTwoFrames, kFlicksPerSecond / 10));
  }
}
BENCHMARK(BM_AnimatedSecondFrameMiss)->Unit(benchmark::kMillisecond);

void BM_AnimatedSecondFrameHit(benchmark::State& state) {
  zoetra::ImageTextures textures;
  textures.texture(apng(), kTwoFrames, kFlicksPerSecond / 10);
  for (auto _ : state) benchmark::DoNotOptimize(textures.texture(apng(), kTwoFrames, kFlicksPerSecond / 10));
}
BENCHMARK(BM_AnimatedSecondFrameHit)->Unit(benchmark::kMicrosecond);

}  // namespace
