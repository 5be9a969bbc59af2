// Effect passes over a 1920x1080 sheet: a wide Gaussian blur, and a chain of contrast, a look table
// and a vignette as a clip with three filters runs it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchDevices.h"
#include "Render/CommandBuffer.h"
#include "Render/FilterGraph.h"
#include "Render/GaussianBlur.h"
#include "Render/RenderDevice.h"

namespace {

using namespace zoetra;

// Times a direct Gaussian blur and a three-filter FilterGraph pass on the same synthetic picture,
// which is built before the loop. The benchmark argument is passed to deviceWith as the worker
// count, and both report their throughput in pixels.
constexpr int kWidth = 1920, kHeight = 1080;

using bench::deviceWith;

// An opaque sheet with smooth gradients, like a decoded video frame.
Texture pictureSheet() {
  Texture sheet = *Texture::make(kWidth, kHeight, PixelFormat::rgbaFloat);
  for (int y = 0; y < kHeight; ++y) {
    float* row = sheet.mutableFloatRow(y);
    for (int x = 0; x < kWidth; ++x) {
      row[4 * x] = static_cast<float>(x) / kWidth;
      row[4 * x + 1] = static_cast<float>(y) / kHeight;
      // A diagonal ramp that restarts every 256 pixels: x + y = 300 gives 44 / 255, about 0.17.
      // The other two ramps run once across the sheet and stay just under 1.
      row[4 * x + 2] = static_cast<float>((x + y) & 255) / 255.0f;
      row[4 * x + 3] = 1.0f;
    }
  }
  return sheet;
}

void BM_GaussianSigma40(benchmark::State& state) {
  const auto device = deviceWith(static_cast<int>(state.range(0)));
  const Texture source = pictureSheet();
  const Texture target = *Texture::make(kWidth, kHeight, PixelFormat::rgbaFloat);
  for (auto _ : state) {
    gaussianBlur(source, target, 40.0, BlurEdge::zero, &device->pool());
    // Makes the compiler treat the pixels written to the target as observed, so the work cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  // One pass counts 2,073,600 items. The product starts from the 64-bit iteration count, so it
  // does not overflow int.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Both colours are set whatever the kind, so callers choose only kind, amount and parameters.
ProjectSnapshot::Filter filterOf(ProjectSnapshot::FilterKind kind, double amount,
                                 std::vector<double> params = {}) {
  ProjectSnapshot::Filter filter;
  filter.kind = kind;
  filter.amount = amount;
  filter.params = std::move(params);
  filter.color = QStringLiteral("#00FF00FF");
  filter.color2 = QStringLiteral("#FFFFFFFF");
  filter.enabled = true;
  return filter;
}

void BM_ContrastLookVignette(benchmark::State& state) {
  const auto device = deviceWith(static_cast<int>(state.range(0)));
  FilterGraph graph(device);
  CommandBuffer commands;
  const Texture source = pictureSheet();
  LayerEffects effects;
  effects.filters = {filterOf(ProjectSnapshot::FilterKind::contrast, 0.2),
                     filterOf(ProjectSnapshot::FilterKind::instant, 1),
                     filterOf(ProjectSnapshot::FilterKind::vignette, 0.6, {0.75})};
  // After SkipWithError the loop below runs no passes, so a missing table gives an error and not a
  // misleading time.
  if (!graph.lut(ProjectSnapshot::FilterKind::instant)) state.SkipWithError("no look table in the bundle");
  for (auto _ : state) {
    benchmark::DoNotOptimize(graph.apply(effects, source, commands));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Worker counts: none (the caller alone) and two.
BENCHMARK(BM_GaussianSigma40)->Arg(0)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
// Real time is used because the default processor time covers only the calling thread and would
// leave out the workers.
BENCHMARK(BM_ContrastLookVignette)->Arg(0)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
