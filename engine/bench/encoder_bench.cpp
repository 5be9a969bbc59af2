// Encoder speed: LZW compression of one image, frame pushes, and whole runs counting bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "gif/lzw_encode.h"
#include "zoetra_engine.h"

namespace {

// Times the GIF encoder at three depths over generated 480 x 270 input. The LZW case works
// straight on palette indices, while the other two go through the zt_encoder calls with settings
// from one shared helper. Pushing is timed on a new encoder per iteration; estimating is timed on
// one encoder filled beforehand. Input comes from generators with fixed seeds, so repeated runs
// compress the same data.
constexpr uint32_t kW = 480, kH = 270;

// A moving scene with smooth gradients and texture, like screen or camera footage.
std::vector<uint8_t> sceneFrame(uint32_t f) {
  std::vector<uint8_t> px(size_t{kW} * kH * 4);
  std::mt19937 rng(f);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = &px[(size_t{y} * kW + x) * 4];
      // The wave moves four pixels left per frame while the p[1] ramp moves two, so no single
      // shift maps one frame onto the next. p[0] stays within 20 to 220.
      double wave = std::sin((x + 4.0 * f) * 0.05) * std::cos(y * 0.04);
      p[0] = static_cast<uint8_t>(120 + 100 * wave);
      p[1] = static_cast<uint8_t>((x + y + 2 * f) % 256);
      p[2] = static_cast<uint8_t>(200 - y / 2 + rng() % 8);
      p[3] = 255;
    }
  return px;
}

// Indices as an error-diffused frame gives them: a smooth ramp with noise across neighbours.
std::vector<uint8_t> ditheredIndices() {
  std::vector<uint8_t> idx(size_t{kW} * kH);
  std::mt19937 rng(1);
  // The largest sum is 239 + 89 + 2 = 330, which the mask wraps to index 74.
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      idx[size_t{y} * kW + x] = static_cast<uint8_t>((x / 2 + y / 3 + rng() % 3) & 0xFF);
  return idx;
}

void BM_LzwEncode(benchmark::State& state) {
  const bool lossy = state.range(0) != 0;
  auto idx = ditheredIndices();
  zt::gif::LzwNeighbours lists;
  for (unsigned i = 0; i < 256; ++i) {
    // The casts wrap at the ends of the palette: index 0 gets 1, 255, 2 and 254.
    uint8_t near[4] = {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i - 1), static_cast<uint8_t>(i + 2),
                       static_cast<uint8_t>(i - 2)};
    lists.set(i, near, 4, std::nullopt);
  }
  zt::gif::LzwDictionary dictionary;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // Clearing keeps the capacity, so later iterations reuse the buffer instead of growing it
    // again.
    out.clear();
    zt::gif::lzwEncode(idx.data(), idx.size(), zt::gif::LzwPalette{256, lossy ? &lists : nullptr}, dictionary,
                       out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(idx.size()));
  state.counters["bytes_out"] = static_cast<double>(out.size());
}
BENCHMARK(BM_LzwEncode)->Arg(0)->Arg(1);

ZtEncodeSettings benchSettings(uint32_t dither, uint32_t temporal) {
  // The braces zero the fields not set below, lossy and matte among them.
  ZtEncodeSettings s{};
  s.width = kW;
  s.height = kH;
  s.colors = 256;
  s.dither = dither;
  s.dither_strength = 100;
  s.quantizer = 1;
  s.optimize = 1;
  s.temporal = temporal;
  s.loop_count = 0;
  return s;
}

void BM_Push(benchmark::State& state) {
  auto frame = sceneFrame(0);
  ZtEncodeSettings s = benchSettings(3, 5);
  for (auto _ : state) {
    // Creating and freeing the encoder stay outside the clock. The same frame is pushed 20 times,
    // so after the first push no pixel of the input changes.
    state.PauseTiming();
    ZtEncoder* enc = nullptr;
    zt_encoder_new(&s, &enc);
    state.ResumeTiming();
    for (int i = 0; i < 20; ++i) zt_encoder_push(enc, frame.data(), kW * 4, 4);
    state.PauseTiming();
    zt_encoder_free(enc);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_Push)->Unit(benchmark::kMillisecond);

// A whole run over 20 frames of 480 x 270 without a file. Arguments: dither method, temporal;
// the first run builds the palette, later ones reuse it, as repeated estimates do.
void BM_EstimateRun(benchmark::State& state) {
  ZtEncodeSettings s =
      benchSettings(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  ZtEncoder* enc = nullptr;
  zt_encoder_new(&s, &enc);
  // Pushing ends before the loop starts, so only the estimates are timed.
  for (uint32_t f = 0; f < 20; ++f) {
    auto frame = sceneFrame(f);
    zt_encoder_push(enc, frame.data(), kW * 4, 4);
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    zt_encoder_estimate(enc, 20, &bytes);
    benchmark::DoNotOptimize(bytes);
  }
  ZtEncodeStats stats;
  zt_encoder_stats(enc, &stats);
  state.counters["bytes"] = static_cast<double>(stats.bytes);
  state.counters["compress_ms"] = stats.compress_ns / 1e6;
  state.counters["frames_ms"] = stats.write_ns / 1e6;
  state.SetItemsProcessed(state.iterations() * 20);
  zt_encoder_free(enc);
}
BENCHMARK(BM_EstimateRun)->Args({0, 0})->Args({3, 0})->Args({3, 5})->Unit(benchmark::kMillisecond);

}  // namespace
