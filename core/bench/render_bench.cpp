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

// An opaque 8-bit frame with smooth gradients, like a decoded video frame.
Texture videoFrame(int width = kWidth, int height = kHeight) {
  Texture frame = *Texture::make(width, height, PixelFormat::bgra8Srgb);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame.mutableRow(y);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = static_cast<uint8_t>(x * 255 / width);
      row[4 * x + 1] = static_cast<uint8_t>(y * 255 / height);
      row[4 * x + 2] = static_cast<uint8_t>((x + y) & 255);
      row[4 * x + 3] = 255;
    }
  }
  return frame;
}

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
  drawFullCanvasLayer(state, snapshot::Blend::normal, videoFrame());
}
void BM_LayerMultiply(benchmark::State& state) {
  drawFullCanvasLayer(state, snapshot::Blend::multiply, videoFrame());
}
// A 1280x720 frame stretched over the canvas: every pixel interpolates four texels.
void BM_LayerScaledNormal(benchmark::State& state) {
  drawFullCanvasLayer(state, snapshot::Blend::normal, videoFrame(1280, 720));
}

void BM_StoreCanvas(benchmark::State& state) {
  const auto device = deviceWith(static_cast<int>(state.range(0)));
  const Texture sheet = greySheet(*device);
  device->drawLayer(sheet, videoFrame(), LayerBlock::covering(kWidth, kHeight));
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
