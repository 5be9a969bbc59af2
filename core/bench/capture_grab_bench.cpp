// Screen grab benchmark: one 1280 × 800 rectangle of the root with the pointer drawn in, as each
// frame of a recording is read. Needs an X server (DISPLAY) of at least that size.
#include <benchmark/benchmark.h>

#include <QtGlobal>
#include <vector>

#include "Capture/X11/X11Grabber.h"

namespace {

void BM_GrabAreaWithPointer(benchmark::State& state) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  // One for the process: an X server resets when its last client leaves, and a connection made
  // during the reset is dropped.
  static zoetra::X11Grabber grabber;
  const int width = 1280, height = 800;
  std::vector<uint8_t> pixels(std::size_t(width) * height * 4);
  const zoetra::BgraView view{pixels.data(), width, height, width * 4};
  for (auto _ : state) {
    grabber.grabArea({0, 0, width, height}, view, true);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_GrabAreaWithPointer)->Unit(benchmark::kMillisecond);

}  // namespace
