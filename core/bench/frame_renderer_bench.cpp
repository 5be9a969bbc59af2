// Benchmark of the off-screen frame renderer: a movie under a caption at 480 × 270 and at 1080p, in
// milliseconds per frame, times going forwards as an export asks for them.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "BenchDevices.h"
#include "Export/FrameRenderer.h"
#include "ExportProjects.h"
#include "Media/FixtureVideoWriter.h"

namespace {

using nlohmann::json;
using zoetra::testing::flicksPerSecond;

void BM_FrameRender(benchmark::State& state) {
  zoetra::bench::chooseKernels();
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  QTemporaryDir folder;
  const QString movie = folder.filePath(QStringLiteral("movie.mov"));
  zoetra::FixtureVideoWriter::Spec spec;
  spec.width = width;
  spec.height = height;
  spec.fps = 30;
  spec.frames = 150;
  zoetra::FixtureVideoWriter::write(spec, movie.toStdString());
  const int64_t length = 5 * flicksPerSecond;
  const json assets =
      json::array({zoetra::testing::assetJSON("m", "video", movie, width, height, length, 30)});
  const json tracks = json::array({
      zoetra::testing::trackJSON("t", json::array({zoetra::testing::clipJSON("c", "m", 0, 0, length)})),
      zoetra::testing::trackJSON(
          "w", json::array({zoetra::testing::captionJSON("w", "Benchmark caption", 0, length)})),
  });
  zoetra::ExportSourceInfo info;
  info.url = QUrl::fromLocalFile(movie);
  info.width = width;
  info.height = height;
  zoetra::FrameRenderer renderer(
      zoetra::testing::projectJSON(width, height, assets, tracks, "#000000FF", 15, length), {{0, info}});
  // The first frame opens the movie and makes the renderer's sheets: not a frame's steady cost.
  renderer.render(0);
  int64_t time = 0;
  for (auto _ : state) {
    renderer.render(time);
    time = (time + flicksPerSecond / 15) % length;
  }
}
BENCHMARK(BM_FrameRender)->Args({480, 270})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
