// GIF decoding speed in frames per second: noisy and smooth content, small and large screens.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../tests/gif/gif_builder.h"
#include "zoetra_engine.h"

namespace {

using namespace zt::gif::testing;

constexpr uint32_t kFrames = 24;

// Noise gives short LZW strings (the slow case per pixel); smooth gradients give long ones.
// Frames after the first cover the middle half of the screen, as an optimised encoder's do.
std::vector<uint8_t> animation(uint16_t w, uint16_t h, bool noisy) {
  std::mt19937 rng(7);
  File f;
  f.width = w;
  f.height = h;
  f.loop = 0;
  for (int i = 0; i < 256; ++i) f.global_table.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  for (uint32_t n = 0; n < kFrames; ++n) {
    Frame frame;
    const bool full = n == 0;
    frame.left = full ? 0 : w / 4;
    frame.top = full ? 0 : h / 4;
    frame.width = full ? w : w / 2;
    frame.height = full ? h : h / 2;
    frame.control = true;
    frame.delay_cs = 4;
    frame.disposal = 1;
    frame.transparent = full ? -1 : 0;
    frame.indices.resize(size_t{frame.width} * frame.height);
    for (uint32_t y = 0; y < frame.height; ++y)
      for (uint32_t x = 0; x < frame.width; ++x)
        frame.indices[size_t{y} * frame.width + x] =
            noisy ? static_cast<uint8_t>(rng() % 256) : static_cast<uint8_t>((x / 8 + y / 8 + n) % 256);
    f.frames.push_back(frame);
  }
  return build(f);
}

// A large screen whose small frames each restore the canvas they were drawn on, as a cursor or a
// caption blinking over a still screenshot does: the cost of saving and restoring should follow
// the frames' size, not the screen's.
std::vector<uint8_t> restoringAnimation(uint16_t w, uint16_t h) {
  File f;
  f.width = w;
  f.height = h;
  for (int i = 0; i < 256; ++i) f.global_table.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(255 - i)});
  for (uint32_t n = 0; n < kFrames; ++n) {
    Frame frame;
    frame.left = static_cast<uint16_t>((n * 61) % (w - 64));
    frame.top = static_cast<uint16_t>((n * 37) % (h - 32));
    frame.width = 64;
    frame.height = 32;
    frame.control = true;
    frame.delay_cs = 4;
    frame.disposal = 3;
    frame.indices.assign(size_t{frame.width} * frame.height, static_cast<uint8_t>(n * 9));
    f.frames.push_back(frame);
  }
  return build(f);
}

void decodeAll(benchmark::State& state, const std::vector<uint8_t>& file, uint16_t w, uint16_t h) {
  ZtGifDecoder* decoder = nullptr;
  if (zt_gif_open(file.data(), file.size(), &decoder, nullptr) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<uint8_t> canvas(size_t{w} * h * 4);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kFrames; ++i) {
      if (zt_gif_frame(decoder, i, canvas.data(), nullptr) != 0) state.SkipWithError("frame failed");
    }
    benchmark::DoNotOptimize(canvas.data());
  }
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  state.counters["file_kib"] = double(file.size()) / 1024;
  zt_gif_free(decoder);
}

void decodeAll(benchmark::State& state, uint16_t w, uint16_t h, bool noisy) {
  decodeAll(state, animation(w, h, noisy), w, h);
}

void BM_Noise320x240(benchmark::State& state) { decodeAll(state, 320, 240, true); }
void BM_Smooth320x240(benchmark::State& state) { decodeAll(state, 320, 240, false); }
void BM_Noise1280x720(benchmark::State& state) { decodeAll(state, 1280, 720, true); }
void BM_Smooth1920x1080(benchmark::State& state) { decodeAll(state, 1920, 1080, false); }
void BM_RestorePrevious2560x1440(benchmark::State& state) {
  decodeAll(state, restoringAnimation(2560, 1440), 2560, 1440);
}

BENCHMARK(BM_Noise320x240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth320x240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise1280x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestorePrevious2560x1440)->Unit(benchmark::kMillisecond);

}  // namespace
