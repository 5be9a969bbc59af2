// Benchmarks of GIF and movie export, in real time with the process held to two cores: a 10-second
// 480 × 270 project at 15 fps (a movie under a caption) from render to GIF file and to MP4, the same
// project at 1920 × 1080 and 30 fps to MP4, the preview session's build on the small one, the
// fit-under-size search for half of its GIF size, the export scaler from 1080p to 480 × 270, and 60
// frames of the small project as GIF against animated WebP, with the files' sizes. The exported GIF
// is left in the working folder as gif_export_bench.gif to look at.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <QTemporaryDir>

#include "Export/ExportScaler.h"
#include "Export/GIFExporter.h"
#include "Export/GIFPreviewSession.h"
#include "Export/ImageSequenceExporter.h"
#include "Export/MovieExporter.h"
#include "Export/TargetSizeSolver.h"
#include "ExportProjects.h"
#include "Media/FixtureVideoWriter.h"
#include "ProcessorTime.h"

namespace {

using nlohmann::json;
using zoetra::bench::processorSeconds;
using zoetra::testing::flicksPerSecond;

// Before any worker thread exists, so every thread inherits it: the first two of the processors the
// benchmark was started on (so that `taskset` chooses which two).
const bool twoCores = [] {
  cpu_set_t allowed, set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &set);
    ++kept;
  }
  return CPU_COUNT(&set) == 2 && sched_setaffinity(0, sizeof(set), &set) == 0;
}();

// A 10-second project of a movie under a caption, width × height at `fps`.
struct Project {
  QTemporaryDir folder;
  QByteArray json;
  zoetra::FrameRenderer::Sources sources;

  Project(int width, int height, int fps, int seconds = 10) {
    const QString movie = folder.filePath(QStringLiteral("movie.mov"));
    zoetra::FixtureVideoWriter::Spec spec;
    spec.width = width;
    spec.height = height;
    spec.fps = fps;
    spec.frames = seconds * fps;
    zoetra::FixtureVideoWriter::write(spec, movie.toStdString());
    const int64_t length = seconds * flicksPerSecond;
    const nlohmann::json assets =
        nlohmann::json::array({zoetra::testing::assetJSON("m", "video", movie, width, height, length, fps)});
    const nlohmann::json tracks = nlohmann::json::array({
        zoetra::testing::trackJSON(
            "t", nlohmann::json::array({zoetra::testing::clipJSON("c", "m", 0, 0, length)})),
        zoetra::testing::trackJSON("w", nlohmann::json::array({zoetra::testing::captionJSON(
                                            "w", "Faster than real time", 0, length)})),
    });
    json = zoetra::testing::projectJSON(width, height, assets, tracks, "#000000FF", fps, length);
    zoetra::ExportSourceInfo info;
    info.url = QUrl::fromLocalFile(movie);
    info.width = width;
    info.height = height;
    sources = {{0, info}};
  }
};

const Project& project() {
  static const Project shared(480, 270, 15);
  return shared;
}

void BM_GIFExport10s480x270(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    const zoetra::ExportReceipt receipt = zoetra::GIFExporter::exportProject(
        {.projectJSON = p.json, .sources = p.sources, .path = QStringLiteral("gif_export_bench.gif")});
    state.counters["ms_render"] = receipt.msRender;
    state.counters["frames"] = double(receipt.frames);
  }
  state.counters["two_cores"] = twoCores;
}
BENCHMARK(BM_GIFExport10s480x270)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MP4Export10s480x270(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zoetra::MovieExporter::exportProject({.format = zoetra::ExportFormat::mp4,
                                              .projectJSON = p.json,
                                              .sources = p.sources,
                                              .path = QStringLiteral("movie_export_bench.mp4")}));
  }
}
BENCHMARK(BM_MP4Export10s480x270)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The movie export at full size: 300 frames of 1920 × 1080 rendered and encoded. Faster than real
// time is under 10,000 ms.
void BM_MP4Export10s1080p30(benchmark::State& state) {
  static const Project fullSize(1920, 1080, 30);
  const double cpuBefore = processorSeconds();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zoetra::MovieExporter::exportProject({.format = zoetra::ExportFormat::mp4,
                                              .projectJSON = fullSize.json,
                                              .sources = fullSize.sources,
                                              .path = QStringLiteral("movie_export_bench.mp4")}));
  }
  // Against the real time, how well the export keeps both cores busy (2,000 ms a second at best).
  state.counters["cpu_ms"] = (processorSeconds() - cpuBefore) * 1000 / double(state.iterations());
  state.counters["two_cores"] = twoCores;
}
BENCHMARK(BM_MP4Export10s1080p30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GIFPreviewBuild(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) benchmark::DoNotOptimize(zoetra::GIFPreviewSession::build(p.json, p.sources, 1));
}
BENCHMARK(BM_GIFPreviewBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Real encodes are counted: the search is bounded by four, plus one of the smallest on a miss.
void BM_FitUnderHalfSize(benchmark::State& state) {
  const Project& p = project();
  const uint64_t full =
      zoetra::GIFExporter::exportProject(
          {.projectJSON = p.json, .sources = p.sources, .path = QStringLiteral("fit_bench.gif")})
          .bytes;
  zoetra::TargetSizeSolver::Encoders encoders = zoetra::TargetSizeSolver::Encoders::standard();
  const zoetra::TargetSizeSolver::Exporter real = encoders.exporter;
  int encodes = 0;
  encoders.exporter = [&](const zoetra::ExportParameters& parameters) {
    ++encodes;
    return real(parameters);
  };
  for (auto _ : state) {
    encodes = 0;
    const zoetra::TargetSizeSolver::Result result = zoetra::TargetSizeSolver::solve(
        {.projectJSON = p.json, .sources = p.sources, .path = QStringLiteral("fit_bench.gif")}, full / 2,
        std::nullopt, encoders);
    state.counters["encodes"] = encodes;
    state.counters["estimates"] = double(result.attempts.size());
    state.counters["reached"] = result.reached;
    state.counters["bytes_pct_of_full"] = 100.0 * double(result.receipt.bytes) / double(full);
  }
}
BENCHMARK(BM_FitUnderHalfSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 60 frames: 4 seconds of the small project. The same frames to a GIF and to a lossless animated
// WebP, so the two formats' times and sizes stand side by side.
const Project& sixtyFrames() {
  static const Project shared(480, 270, 15, 4);
  return shared;
}

void BM_SixtyFrames480x270(benchmark::State& state, zoetra::ExportFormat format) {
  const Project& p = sixtyFrames();
  const QString path = format == zoetra::ExportFormat::gif ? QStringLiteral("sixty_frames_bench.gif")
                                                           : QStringLiteral("sixty_frames_bench.webp");
  for (auto _ : state) {
    const zoetra::ExportParameters parameters{
        .format = format, .projectJSON = p.json, .sources = p.sources, .path = path};
    const zoetra::ExportReceipt receipt = format == zoetra::ExportFormat::gif
                                              ? zoetra::GIFExporter::exportProject(parameters)
                                              : zoetra::ImageSequenceExporter::exportProject(parameters);
    state.counters["frames"] = double(receipt.frames);
    state.counters["kB"] = double(receipt.bytes) / 1000;
  }
  state.counters["two_cores"] = twoCores;
}
BENCHMARK_CAPTURE(BM_SixtyFrames480x270, gif, zoetra::ExportFormat::gif)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_SixtyFrames480x270, webp, zoetra::ExportFormat::webp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_ExportScaler1080To270(benchmark::State& state) {
  std::vector<uint8_t> source(1920 * 1080 * 4), target(480 * 270 * 4);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7);
  zoetra::ExportScaler scaler;
  for (auto _ : state) scaler.scale(source.data(), 1920, 1080, 1920 * 4, target.data(), 480, 270, 480 * 4);
}
BENCHMARK(BM_ExportScaler1080To270)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
