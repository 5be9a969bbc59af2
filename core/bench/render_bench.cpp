// The layer kernel over a full 1920x1080 canvas: one video-sized layer, normal and multiply, a smaller
// frame stretched over it, and the final write of the linear sheet to 8 bits.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchDevices.h"
#include "Render/BlendKernels.h"
#include "Render/RenderDevice.h"

namespace {

using namespace zoetra;

constexpr int kWidth = 1920, kHeight = 1080;

using bench::deviceWith;
using bench::videoFrame;

Texture greySheet(const RenderDevice& device) {
  Texture sheet = *device.makeTarget(kWidth, kHeight, RenderDevice::linearFormat);
  const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  device.clear(sheet, grey);
  return sheet;
}

void drawFullCanvasLayer(benchmark::State& state, snapshot::Blend mode, const Texture& source) {
  const auto device = deviceWith(static_cast<int>(state.range(0)));
  const Texture sheet = greySheet(*device);
  LayerBlock block = LayerBlock::covering(kWidth, kHeight);
  block.blend = static_cast<uint32_t>(mode);
  for (auto _ : state) {
    device->drawLayer(sheet, source, block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LayerNormal(benchmark::State& state) {
  drawFullCanvasLayer(state, snapshot::Blend::normal, videoFrame(kWidth, kHeight));
}
void BM_LayerMultiply(benchmark::State& state) {
  drawFullCanvasLayer(state, snapshot::Blend::multiply, videoFrame(kWidth, kHeight));
}
// A 1280x720 frame stretched over the canvas: every pixel interpolates four texels.
void BM_LayerScaledNormal(benchmark::State& state) {
  drawFullCanvasLayer(state, snapshot::Blend::normal, videoFrame(1280, 720));
}

void BM_StoreCanvas(benchmark::State& state) {
  const auto device = deviceWith(static_cast<int>(state.range(0)));
  const Texture sheet = greySheet(*device);
  device->drawLayer(sheet, videoFrame(kWidth, kHeight), LayerBlock::covering(kWidth, kHeight));
  const Texture canvas = *device->makeTarget(kWidth, kHeight, RenderDevice::canvasFormat);
  for (auto _ : state) {
    device->store(sheet, canvas);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Worker counts: none (the caller alone) and two.
BENCHMARK(BM_LayerNormal)->Arg(0)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerScaledNormal)->Arg(0)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerMultiply)->Arg(0)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreCanvas)->Arg(0)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
