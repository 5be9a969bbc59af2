// Capturing a failure in a process the size of the application's (Qt and FFmpeg loaded): with the
// cached image list, and with one rebuild of it (target: well under 1 ms each).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "ErrorCapture/ErrorCapture.h"

namespace {

void loadLargeLibraries() {
  static const bool loaded = [] {
    ::dlopen("libQt6Widgets.so.6", RTLD_NOW | RTLD_LOCAL);
    ::dlopen("libavformat.so.59", RTLD_NOW | RTLD_LOCAL);
    return true;
  }();
  (void)loaded;
}

void BM_FailureWithCachedImages(benchmark::State& state) {
  loadLargeLibraries();
  const auto error = beaconry::CapturedError::from("com.example.export", 7);
  state.counters["images"] = static_cast<double>(beaconry::BinaryImages::current().size());
  for (auto _ : state)
    benchmark::DoNotOptimize(beaconry::ExceptionBuilder::failure("export.gif", error, true));
}
BENCHMARK(BM_FailureWithCachedImages)->Unit(benchmark::kMicrosecond);

// Opening and closing a small library between calls changes the loader's counts, so each call
// rebuilds the list.
void BM_FailureAfterImageChange(benchmark::State& state) {
  loadLargeLibraries();
  const auto error = beaconry::CapturedError::from("com.example.export", 7);
  for (auto _ : state) {
    state.PauseTiming();
    if (void* handle = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL)) ::dlclose(handle);
    state.ResumeTiming();
    benchmark::DoNotOptimize(beaconry::ExceptionBuilder::failure("export.gif", error, true));
  }
}
BENCHMARK(BM_FailureAfterImageChange)->Unit(benchmark::kMicrosecond);

}  // namespace
