// Sticker import benchmarks: 100 new 0.5 MB PNGs into an empty library (target under 1 s), and
// the same 100 again, all duplicates (target under 0.5 s). The pictures are noise made here.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "Media/AwaitTask.h"
#include "Media/StickerLibrary.h"

namespace {

constexpr int kFiles = 100;

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// 410 × 410 opaque noise: about 0.5 MB as a PNG, since noise does not compress.
const std::vector<QUrl>& inputs() {
  static const std::vector<QUrl> urls = [] {
    std::vector<QUrl> list;
    std::uint32_t state = 7;
    for (int i = 0; i < kFiles; ++i) {
      QImage noise(410, 410, QImage::Format_RGB32);
      for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
          state = state * 1664525u + 1013904223u;
          noise.setPixel(x, y, 0xff000000u | (state >> 8));
        }
      }
      const QString path = QDir(folder().filePath("inputs")).filePath(QStringLiteral("noise %1.png").arg(i));
      QDir().mkpath(QFileInfo(path).path());
      noise.save(path, "PNG", 0);
      list.push_back(QUrl::fromLocalFile(path));
    }
    return list;
  }();
  return urls;
}

// A library on an empty root of its own; built-in stickers left out.
std::unique_ptr<zoetra::StickerLibrary> emptyLibrary(int run) {
  return std::make_unique<zoetra::StickerLibrary>(folder().filePath(QStringLiteral("root %1").arg(run)),
                                                  false);
}

void BM_ImportNew(benchmark::State& state) {
  const std::vector<QUrl>& urls = inputs();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto library = emptyLibrary(run++);
    state.ResumeTiming();
    const auto result = zoetra::testing::awaitTask(library->importImages(urls, std::nullopt));
    if (result.added != kFiles) state.SkipWithError("not every file was added");
  }
}
BENCHMARK(BM_ImportNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImportDuplicates(benchmark::State& state) {
  const std::vector<QUrl>& urls = inputs();
  int run = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    auto library = emptyLibrary(run++);
    zoetra::testing::awaitTask(library->importImages(urls, std::nullopt));
    state.ResumeTiming();
    const auto result = zoetra::testing::awaitTask(library->importImages(urls, std::nullopt));
    if (result.alreadyInLibrary != kFiles) state.SkipWithError("not every file was a duplicate");
  }
}
BENCHMARK(BM_ImportDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
