// The compositor over a full scene, read back: a picture with a contrast filter, a caption-sized
// texture with soft edges, a sticker turned 15°, a sticker at 0.6 (pre-scaled) and an adjustment
// layer with saturation; at 1920x1080 and on the preview's 480x270 canvas. Also a Lanczos reduction
// of a 3840x2160 frame to 480x270. Each reports the processor time of all its threads per frame
// (cpu_ms) beside the real time.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "BenchDevices.h"
#include "CompositorScenes.h"
#include "ProcessorTime.h"
#include "Render/CommandBuffer.h"
#include "Render/Compositor.h"
#include "Render/LanczosScale.h"
#include "Render/RenderDevice.h"

namespace {

using namespace zoetra;
using bench::deviceWith;
using bench::processorSeconds;

// The process's processor time per iteration since `before`, every thread's, as a counter.
void countProcessorTime(benchmark::State& state, double before) {
  state.counters["cpu_ms"] =
      (processorSeconds() - before) * 1000 / double(std::max<int64_t>(state.iterations(), 1));
}
using scenes::videoFrame;

// The scene on a canvas `scale` of 1920x1080, with the picture decoded at `pictureScale` of it.
void scene(benchmark::State& state, float scale, float pictureScale) {
  const auto device = deviceWith(2);
  const scenes::Scene scene = scenes::fiveLayerScene(scale, pictureScale);
  const int width = scene.width, height = scene.height;
  Compositor compositor(device);
  const std::unique_ptr<FrameReadback> readback = FrameReadback::make(*device, width, height);
  const auto frame = [&] {
    CommandBuffer commands;
    compositor.encode(scene.layers, scene.sources, true, scene.effects, {0, 0, 0, 1}, readback->target(),
                      commands);
    readback->encodeCopy(commands);
    commands.commit();
    benchmark::DoNotOptimize(readback->bytes());
  };
  // The first frame makes the compositor's sheets, and the system maps their pages: not a frame's
  // steady cost, which the timed frames measure.
  frame();
  const double before = processorSeconds();
  for (auto _ : state) frame();
  countProcessorTime(state, before);
  // ZT_SCENE_PNG=<prefix> keeps the last frame of each scene as <prefix><width>.png.
  if (const QByteArray prefix = qgetenv("ZT_SCENE_PNG"); !prefix.isEmpty())
    readback->image().save(QString::fromLocal8Bit(prefix) + QString::number(width) + QStringLiteral(".png"));
}

void BM_Scene1080p(benchmark::State& state) { scene(state, 1.0f, 1.0f); }
void BM_ScenePreview(benchmark::State& state) { scene(state, 0.25f, 0.5f); }

void BM_Lanczos3840To480(benchmark::State& state) {
  const auto device = deviceWith(2);
  const Texture source = videoFrame(3840, 2160);
  const Texture target = *Texture::make(480, 270, PixelFormat::rgbaFloat);
  const double part[4] = {0, 0, 3840, 2160};
  const double before = processorSeconds();
  for (auto _ : state) {
    lanczosScale(source, part, target, &device->pool());
    benchmark::ClobberMemory();
  }
  countProcessorTime(state, before);
}

BENCHMARK(BM_Scene1080p)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScenePreview)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lanczos3840To480)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
