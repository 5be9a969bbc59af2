// Remapping 480 x 270 frames: each dither with a warm and a cold nearest cache, the nearest-colour
// kernels, and the frame stage with differencing and temporal reuse.
#include <benchmark/benchmark.h>

#include <random>

#include "dither/frame_stage.h"
#include "quant/analysis.h"
#include "synthetic_footage.h"

namespace {

using namespace zt;

const bench::Footage& footage() {
  static const bench::Footage f = bench::makeFootage(24);
  return f;
}

std::unique_ptr<quant::PaletteSet> globalSet() {
  quant::PaletteSettings settings;
  settings.colors = 256;
  return quant::analyze(footage().source(), settings, quant::poolRunner()).set;
}

// args: method (0 to 5), cold (1: a fresh cache every frame, the first frame of a run)
void BM_Quantize(benchmark::State& state) {
  const auto& f = footage();
  auto set = globalSet();
  dither::QuantizeOptions options;
  options.method = dither::Method(state.range(0));
  std::vector<uint8_t> out(size_t(f.width) * f.height);
  dither::ErrorRows rows;
  size_t n = 0;
  for (auto _ : state) {
    if (state.range(1) != 0) {
      state.PauseTiming();
      set = globalSet();
      state.ResumeTiming();
    }
    const auto& frame = f.frames[n++ % f.frames.size()];
    dither::quantize(frame.data(), f.width, f.height, f.width * 4, *set, options, nullptr, out.data(), rows);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * f.width * f.height);
}
BENCHMARK(BM_Quantize)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"method", "cold"})
    ->Unit(benchmark::kMicrosecond);

// The full frame stage as a run drives it: Floyd-Steinberg, optimize on, temporal 0 or 4.
void BM_FrameStage(benchmark::State& state) {
  const auto& f = footage();
  auto set = globalSet();
  dither::FrameStageSettings settings;
  settings.width = f.width;
  settings.height = f.height;
  settings.method = dither::Method::FloydSteinberg;
  settings.optimize = true;
  settings.temporal = uint8_t(state.range(0));
  dither::FrameStage stage(settings);
  size_t n = 0;
  for (auto _ : state) {
    const auto& frame = f.frames[n++ % f.frames.size()];
    benchmark::DoNotOptimize(stage.next(frame.data(), f.width * 4, *set, 4));
  }
  state.SetItemsProcessed(state.iterations() * f.width * f.height);
}
BENCHMARK(BM_FrameStage)->Arg(0)->Arg(4)->ArgName("temporal")->Unit(benchmark::kMicrosecond);

// One nearest search among 256 colours: 0 plain loop, 1 baseline vectors, 2 AVX2.
void BM_Nearest(benchmark::State& state) {
  quant::NearestFn kernel = state.range(0) == 0   ? quant::nearestScalar
                            : state.range(0) == 1 ? quant::nearestVector
                                                  : quant::nearestAvx2();
  if (kernel == nullptr) {
    state.SkipWithError("AVX2 not available");
    return;
  }
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<base::Rgb8> colours(256);
  for (auto& c : colours) c = {uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
  quant::RemapPalette palette;
  palette.assign(colours);
  std::vector<base::Oklab> queries(1024);
  for (auto& q : queries) q = base::srgb8ToOklab(uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)));
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(palette.nearestWith(kernel, queries[n++ & 1023]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Nearest)->Arg(0)->Arg(1)->Arg(2)->ArgName("kernel");

}  // namespace
