// Palette building over 480 x 270 footage: histograms, each quantiser, the refinement, per-frame.
#include <benchmark/benchmark.h>

#include "quant/analysis.h"
#include "quant/median_cut.h"
#include "quant/palette_builder.h"
#include "synthetic_footage.h"

namespace {

using namespace zt;

// Times palette building in stages: histograms alone, the whole global analysis, the build step on
// a ready histogram, and the choice of a palette for single frames. The 48 synthetic frames are
// made once, on first use, and shared by all four benchmarks. Work that a benchmark does not
// measure, such as the histogram for the build step or the global palette for the per-frame
// choice, is done before its loop.
const bench::Footage& footage() {
  static const bench::Footage f = bench::makeFootage(48);
  return f;
}

void BM_Histograms(benchmark::State& state) {
  const auto& f = footage();
  // An empty runner stands for the single-threaded case, as the label below says.
  const quant::TaskRunner runner = state.range(0) ? quant::poolRunner() : quant::TaskRunner{};
  for (auto _ : state) benchmark::DoNotOptimize(quant::analyzeFrames(f.source(), runner));
  state.SetItemsProcessed(state.iterations() * f.frames.size());
  state.SetLabel(state.range(0) ? "pool" : "one thread");
}
BENCHMARK(BM_Histograms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole global analysis of 48 frames at 256 colours: args quantizer (0 median cut, 1 Wu),
// enhanced.
void BM_GlobalPalette(benchmark::State& state) {
  const auto& f = footage();
  quant::PaletteSettings settings;
  settings.colors = 256;
  settings.build.quantizer = quant::Quantizer(state.range(0));
  settings.build.enhanced = state.range(1) != 0;
  const quant::TaskRunner runner = quant::poolRunner();
  for (auto _ : state) benchmark::DoNotOptimize(quant::analyze(f.source(), settings, runner));
  state.SetItemsProcessed(state.iterations() * f.frames.size());
}
BENCHMARK(BM_GlobalPalette)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"wu", "enhanced"})
    ->Unit(benchmark::kMillisecond);

// Palette building alone (histogram made once): quantizer, enhanced.
void BM_BuildPalette(benchmark::State& state) {
  const auto& f = footage();
  auto hist = quant::analyzeFrames(f.source(), quant::poolRunner());
  const std::vector<quant::BinRecord> bins = quant::collectBins(*hist);
  const quant::BuildOptions options{quant::Quantizer(state.range(0)), state.range(1) != 0};
  // The build works on a scratch histogram that is refilled from the untouched one in each
  // iteration, so every pass starts from the same counts. That copy is part of the measured time.
  auto work = quant::Histogram::make();
  for (auto _ : state) {
    *work = *hist;
    benchmark::DoNotOptimize(quant::buildPalette(*work, bins, 255, options, quant::poolRunner()));
  }
  // The number of bins shows how much input the build had.
  state.SetLabel(std::to_string(bins.size()) + " bins");
}
BENCHMARK(BM_BuildPalette)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"wu", "enhanced"})
    ->Unit(benchmark::kMillisecond);

// One frame's own palette (per-frame mode), histogram included.
void BM_FramePalette(benchmark::State& state) {
  const auto& f = footage();
  quant::PaletteSettings settings;
  settings.build.quantizer = quant::Quantizer::Wu;
  auto global = quant::analyze(f.source(), settings, quant::poolRunner());
  // One chooser serves the whole loop, as it would over a run of frames, so anything it keeps
  // carries over from frame to frame.
  quant::FramePalettes choice(quant::PaletteMode(state.range(0)), settings, false);
  size_t n = 0;
  for (auto _ : state) {
    // Cycles through the footage; after frame 47 it jumps back to frame 0.
    const auto& frame = f.frames[n++ % f.frames.size()];
    benchmark::DoNotOptimize(
        choice.choose(frame.data(), f.width, f.height, f.width * 4, *global.set, quant::poolRunner()));
  }
  state.SetLabel(state.range(0) == 1 ? "per frame" : "auto");
}
BENCHMARK(BM_FramePalette)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
