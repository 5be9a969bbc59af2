// Video reader benchmarks on a 1080p H.264 fixture with the encoder's own key-frame interval:
// sequential decode to BGRA through the export reader at full and at half size (frames per second
// as items per second), and the preview source's exact seek into the middle of a group and its
// step one frame back.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include "Engine/EngineError.h"
#include "Media/FixtureVideoWriter.h"
#include "Media/PixelBuffer.h"
#include "Media/VideoExportReader.h"
#include "Playback/VideoPreviewSource.h"

namespace {

constexpr int kFrames = 90;
constexpr int kFps = 30;

// Written once per run: 3 s of 1080p at 30 fps with the encoder's own key-frame interval.
const QString& fullHDMovie() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath("fullhd.mov");
    zoetra::FixtureVideoWriter::write({.width = 1920, .height = 1080, .fps = kFps, .frames = kFrames},
                                      p.toStdString());
    return p;
  }();
  return path;
}

void decodeAll(benchmark::State& state, const zoetra::VideoPixelSettings& settings) {
  const QString& path = fullHDMovie();
  for (auto _ : state) {
    zoetra::VideoExportReader reader(path, 0, settings);
    for (int i = 0; i < kFrames; ++i) {
      benchmark::DoNotOptimize(reader.frame(i * zoetra::Flicks::perSecond / kFps));
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ExportReaderSequential1080p(benchmark::State& state) {
  decodeAll(state, zoetra::VideoPixelSettings::bgra());
}
BENCHMARK(BM_ExportReaderSequential1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportReaderSequential1080pHalf(benchmark::State& state) {
  zoetra::VideoPixelSettings half;
  half.width = 960;
  half.height = 540;
  decodeAll(state, half);
}
BENCHMARK(BM_ExportReaderSequential1080pHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

void seekAndWait(zoetra::VideoPreviewSource& source, int64_t time) {
  bool landed = false;
  source.seek(time, [&landed] { landed = true; });
  while (!landed) {
    QCoreApplication::processEvents();
    QThread::usleep(50);
  }
}

int64_t frameTime(int index) { return index * zoetra::Flicks::perSecond / kFps; }

// From the start to the middle frame of the movie's one group: every frame before it is decoded.
// Argument 1 keeps the decoded group as the source does; 0 keeps only the newest frame.
void BM_PreviewSeekIntoGroup1080p(benchmark::State& state) {
  zoetra::VideoPreviewSource::Options options;
  if (state.range(0) == 0) options.groupBytes = 1;
  zoetra::VideoPreviewSource source(QUrl::fromLocalFile(fullHDMovie()), zoetra::VideoPixelSettings::bgra(),
                                    options);
  for (auto _ : state) {
    state.PauseTiming();
    seekAndWait(source, 0);
    state.ResumeTiming();
    seekAndWait(source, frameTime(kFrames / 2));
  }
}
BENCHMARK(BM_PreviewSeekIntoGroup1080p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame back from the middle, as reverse play steps.
void BM_PreviewStepBack1080p(benchmark::State& state) {
  zoetra::VideoPreviewSource source(QUrl::fromLocalFile(fullHDMovie()), zoetra::VideoPixelSettings::bgra());
  int frame = kFrames / 2;
  seekAndWait(source, frameTime(frame));
  for (auto _ : state) {
    if (--frame < 1) {
      state.PauseTiming();
      frame = kFrames / 2;
      seekAndWait(source, frameTime(frame));
      state.ResumeTiming();
    }
    seekAndWait(source, frameTime(frame));
  }
}
BENCHMARK(BM_PreviewStepBack1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
