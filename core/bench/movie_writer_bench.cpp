// Recording encode benchmark: one 1280 × 800 BGRA frame converted to BT.709 4:2:0 and encoded by
// the recording settings (x264 "veryfast", constant quality 20), as the encode thread does per frame.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <vector>

#include "Export/MovieWriter.h"

namespace {

void BM_RecordingFrameEncode(benchmark::State& state) {
  QTemporaryDir folder;
  const int width = 1280, height = 800;
  zoetra::MovieWriter::Params params;
  params.path = folder.filePath("bench.mov");
  params.partialSuffix = ".mov";
  params.muxer = "mov";
  params.size = {width, height};
  params.fps = 30;
  params.timeBase = {1, 600};
  params.recording = true;
  zoetra::MovieWriter writer(params);
  // A moving pattern, so that frames differ as a screen's do.
  std::vector<uint8_t> pixels(std::size_t(width) * height * 4);
  int64_t pts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int offset = int(pts / 20) * 8;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
        p[0] = uint8_t((x + offset) & 0xff);
        p[1] = uint8_t(((x + offset) / 64 + y / 64) % 2 ? 220 : 30);
        p[2] = uint8_t(y & 0xff);
        p[3] = 255;
      }
    state.ResumeTiming();
    writer.append(pixels.data(), width * 4, pts, 20);
    pts += 20;
  }
  writer.finish();
}
BENCHMARK(BM_RecordingFrameEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
