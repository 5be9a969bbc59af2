// The fast kernels and passes against the plain ones: each SIMD row kernel over rows with every kind
// of pixel, then the compositor's benchmark scenes, every blend mode and Lanczos reductions rendered
// both ways. Frames agree within one 8-bit step, as the compositor tests allow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CompositorScenes.h"
#include "EffectFixtures.h"
#include "Render/BlendKernels.h"
#include "Render/CommandBuffer.h"
#include "Render/Compositor.h"
#include "Render/LanczosScale.h"
#include "Render/LayerKernel.h"
#include "Render/RowBandPool.h"
#include "Render/RowKernels.h"

namespace zoetra {
namespace {

// Chooses a kernel table for the test's lifetime, and the fast one again afterwards.
class KernelChoice {
 public:
  explicit KernelChoice(const RowKernels& kernels) { RowKernels::use(kernels); }
  ~KernelChoice() { RowKernels::use(RowKernels::best()); }
  KernelChoice(const KernelChoice&) = delete;
  KernelChoice& operator=(const KernelChoice&) = delete;
};

// Pixels of every sort, 4 floats each: opaque, translucent, transparent, colour above its alpha,
// alpha above 1, negative, NaN; `count` not a multiple of any vector's lanes.
std::vector<float> awkwardPixels(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> pixels(4 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float* p = pixels.data() + 4 * i;
    const int kind = i % 23 < 16 ? 0 : i % 23 - 15;  // runs of opaque pixels, then one of each sort
    const float alpha = kind == 0 ? 1.0f : kind == 1 ? 0.0f : kind == 2 ? 1.5f : unit(random);
    for (int c = 0; c < 3; ++c) p[c] = unit(random) * alpha;
    p[3] = alpha;
    if (kind == 3) p[0] = alpha + 0.25f;
    if (kind == 4) p[1] = -0.5f;
    if (kind == 5) p[2] = std::numeric_limits<float>::quiet_NaN();
    if (kind == 6) p[3] = std::numeric_limits<float>::quiet_NaN();
  }
  return pixels;
}

// Both values NaN, or within `tolerance`.
bool near(float a, float b, float tolerance) {
  return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance;
}

// Each instruction set's table against the plain one, not only the one this processor would choose:
// the narrower sets' code paths differ (a scalar lookup where a wider set has a vector operation).
class EverySimdTable : public ::testing::Test {
 protected:
  static const std::vector<std::pair<std::string, RowKernels>>& tables() {
    static const auto each = RowKernels::eachSimd();
    return each;
  }
};

void expectPlainResults(const RowKernels& fast) {
  const RowKernels& plain = RowKernels::plain();
  constexpr int kCount = 301;
  const std::vector<float> pixels = awkwardPixels(kCount, 7);
  const size_t floats = 4 * static_cast<size_t>(kCount);

  // 8-bit pixels: opaque runs (the vector path), then translucent and transparent ones.
  std::vector<uint8_t> bytes(floats);
  std::mt19937 random(11);
  for (int i = 0; i < kCount; ++i) {
    const int alpha = i % 40 < 32 ? 255 : static_cast<int>(random() % 256);
    for (int c = 0; c < 3; ++c) bytes[4 * i + c] = static_cast<uint8_t>(random() % 256);
    bytes[4 * i + 3] = static_cast<uint8_t>(alpha);
  }
  std::vector<float> expected(floats), actual(floats);
  plain.loadBgra(bytes.data(), expected.data(), kCount);
  fast.loadBgra(bytes.data(), actual.data(), kCount);
  EXPECT_EQ(actual, expected) << "8-bit pixels read exactly alike";

  std::vector<uint8_t> expectedBytes(floats), actualBytes(floats);
  plain.storeBgra(pixels.data(), expectedBytes.data(), kCount);
  fast.storeBgra(pixels.data(), actualBytes.data(), kCount);
  for (size_t i = 0; i < floats; ++i)
    EXPECT_LE(std::abs(actualBytes[i] - expectedBytes[i]), 1) << "byte " << i;

  // The curves: the plain tables and the fast polynomials are each within 2e-5 of the exact ones.
  const struct {
    const char* name;
    void (*RowKernels::*kernel)(const float*, float*, int);
  } conversions[] = {{"encode", &RowKernels::encodeUnpremultiplied},
                     {"decode", &RowKernels::decodePremultiplied}};
  for (const auto& conversion : conversions) {
    (plain.*conversion.kernel)(pixels.data(), expected.data(), kCount);
    (fast.*conversion.kernel)(pixels.data(), actual.data(), kCount);
    for (size_t i = 0; i < floats; ++i)
      EXPECT_TRUE(near(actual[i], expected[i], 4e-5f))
          << conversion.name << " value " << i << ": " << actual[i] << " against " << expected[i];
  }

  // The normal blend over backdrops of every sort.
  const std::vector<float> backdrop = awkwardPixels(kCount, 5);
  expected = backdrop;
  actual = backdrop;
  plain.blendNormal(expected.data(), pixels.data(), kCount);
  fast.blendNormal(actual.data(), pixels.data(), kCount);
  for (size_t i = 0; i < floats; ++i)
    EXPECT_TRUE(near(actual[i], expected[i], 1e-6f))
        << "normal value " << i << ": " << actual[i] << " against " << expected[i];

  // Sums of products: a row padded for every tap, spans of four.
  constexpr int kSpan = 12, kOutputs = 40;
  std::vector<int> first(kOutputs);
  std::vector<float> weights(4 * static_cast<size_t>(kSpan) * kOutputs);
  for (int o = 0; o < kOutputs; ++o) first[static_cast<size_t>(o)] = (o * 37) % (kCount - kSpan);
  for (size_t k = 0; k < weights.size(); ++k) weights[k] = std::sin(static_cast<float>(k));
  const std::vector<float> finite = awkwardPixels(kCount, 3);
  std::vector<float> row(finite);
  for (float& v : row) v = std::isfinite(v) ? v : 0.5f;
  std::vector<float> expectedSums(4 * kOutputs), actualSums(4 * kOutputs);
  plain.weightedSums(row.data(), first.data(), weights.data(), kSpan, kOutputs, expectedSums.data());
  fast.weightedSums(row.data(), first.data(), weights.data(), kSpan, kOutputs, actualSums.data());
  for (size_t i = 0; i < expectedSums.size(); ++i) EXPECT_NEAR(actualSums[i], expectedSums[i], 1e-5f) << i;
  expected = row;
  actual = row;
  plain.addScaled(expected.data(), finite.data() + 4, 0.3f, static_cast<int>(floats) - 8);
  fast.addScaled(actual.data(), finite.data() + 4, 0.3f, static_cast<int>(floats) - 8);
  for (size_t i = 0; i < floats; ++i) EXPECT_TRUE(near(actual[i], expected[i], 1e-6f)) << "added " << i;
}

TEST_F(EverySimdTable, KernelsGiveThePlainResults) {
  ASSERT_FALSE(tables().empty());
  for (const auto& [name, kernels] : tables()) {
    SCOPED_TRACE(name);
    expectPlainResults(kernels);
  }
}

TEST_F(EverySimdTable, BlendFormulasInVectorsGiveThePlainResults) {
  // Every formula mode over rows of every sort of pixel, source and backdrop alike, whose length
  // leaves a part-filled vector at the end. The curves' polynomials and tables differ by up to 2e-5,
  // which the steepest formulas (a dodge, a burn) double or so; a wrong branch or case differs by
  // far more.
  constexpr int kCount = 301;
  const std::vector<float> source = awkwardPixels(kCount, 7), backdrop = awkwardPixels(kCount, 5);
  for (const auto& [name, kernels] : tables()) {
    for (uint32_t mode = 1; mode < blendModeCount; ++mode) {
      if (mode == snapshot::code(snapshot::Blend::dissolve)) continue;
      std::vector<float> expected = backdrop, actual = backdrop;
      {
        const KernelChoice choice(RowKernels::plain());
        blendRow(mode, expected.data(), source.data(), kCount, 0, 0);
      }
      {
        const KernelChoice choice(kernels);
        blendRow(mode, actual.data(), source.data(), kCount, 0, 0);
      }
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(near(actual[i], expected[i], 2e-4f))
            << name << " mode " << mode << " value " << i << ": " << actual[i] << " against " << expected[i];
    }
  }
}

// The largest difference of any byte between two readbacks of the same size.
int largestDifference(const FrameReadback& a, const FrameReadback& b) {
  int largest = 0;
  const size_t count = static_cast<size_t>(a.bytesPerRow()) * a.height();
  for (size_t i = 0; i < count; ++i) largest = std::max(largest, std::abs(a.bytes()[i] - b.bytes()[i]));
  return largest;
}

// The scene drawn with `kernels`, twice over (the second frame reuses the compositor's caches and
// canvas), read back.
std::unique_ptr<FrameReadback> render(const RowKernels& kernels, const scenes::Scene& scene,
                                      const std::array<float, 4>& background) {
  const KernelChoice choice(kernels);
  const auto device = testing::effectsDevice();
  Compositor compositor(device);
  std::unique_ptr<FrameReadback> readback = FrameReadback::make(*device, scene.width, scene.height);
  for (int frame = 0; frame < 2; ++frame) {
    CommandBuffer commands;
    compositor.encode(scene.layers, scene.sources, true, scene.effects, background, readback->target(),
                      commands);
    readback->encodeCopy(commands);
    commands.commit();
  }
  return readback;
}

TEST(FastPathsTest, BenchmarkScenesMatchThePlainPath) {
  const struct { float scale, pictureScale; } sizes[] = {{0.25f, 0.5f}, {0.5f, 0.5f}};
  for (const auto& size : sizes) {
    const scenes::Scene scene = scenes::fiveLayerScene(size.scale, size.pictureScale);
    for (const std::array<float, 4>& background :
         {std::array<float, 4>{0, 0, 0, 1}, std::array<float, 4>{0.2f, 0.4f, 0.6f, 0.5f}}) {
      const auto plain = render(RowKernels::plain(), scene, background);
      const auto fast = render(RowKernels::best(), scene, background);
      EXPECT_LE(largestDifference(*fast, *plain), 1) << scene.width << " over alpha " << background[3];
    }
  }
}

TEST(FastPathsTest, EveryBlendModeMatchesThePlainPath) {
  // A soft-edged sticker at 0.8 over a frame with a translucent sticker under it, so that every
  // mode meets opaque and translucent backdrops and sources.
  scenes::Scene scene;
  scene.width = 96;
  scene.height = 64;
  scene.layers = {scenes::placed(96, 64, 0, 0), scenes::placed(40, 40, 4, 4), scenes::placed(60, 50, 20, 8)};
  const Texture sticker = scenes::softTexture(60, 50, 16);
  scene.sources = {{0, {scenes::videoFrame(96, 64), 0, {}}},
                   {1, {scenes::softTexture(40, 40, 20), 0, {}}},
                   {2, {sticker, 0, {}}}};
  scene.layers[0].opacity = 0.7f;
  scene.layers[2].opacity = 0.8f;
  for (uint32_t mode = 0; mode < blendModeCount; ++mode) {
    scene.layers[2].blend = mode;
    const auto plain = render(RowKernels::plain(), scene, {0, 0, 0, 0});
    const auto fast = render(RowKernels::best(), scene, {0, 0, 0, 0});
    EXPECT_LE(largestDifference(*fast, *plain), 1) << "mode " << mode;
  }
}

TEST(FastPathsTest, FiltersByBandsMatchThePlainPath) {
  // Filters of every pixel-by-pixel sort on a layer that covers part of the canvas at a fractional
  // place, under an adjustment layer with two more, and a vignette that keeps the sheet passes. The
  // canvas is wide enough for bands of a few rows. Posterize is left out: its steps turn the
  // curves' last hundred-thousandth (table against polynomial) into a whole step where a value sits
  // on one.
  using Kind = ProjectSnapshot::FilterKind;
  scenes::Scene scene;
  scene.width = 1000;
  scene.height = 77;
  scene.layers = {scenes::placed(1000, 77, 0, 0), scenes::placed(700.5f, 40.25f, 10.5f, 20.75f),
                  scenes::placed(1000, 77, 0, 0), scenes::placed(50, 30, 600, 5)};
  scene.sources = {{0, {scenes::videoFrame(1000, 77), 0, {}}},
                   {1, {scenes::videoFrame(64, 40), 0, {}}},
                   {2, {scenes::softTexture(1, 1, 1), 0, {}}},
                   {3, {scenes::videoFrame(50, 30), 0, {}}}};
  scene.layers[1].opacity = 0.6f;
  scene.layers[1].blend = snapshot::code(snapshot::Blend::multiply);
  scene.layers[2].opacity = 0.5f;
  const auto filters = [](std::initializer_list<std::pair<Kind, double>> list) {
    std::vector<ProjectSnapshot::Filter> made;
    for (const auto& [kind, amount] : list) made.push_back(scenes::filterOf(kind, amount));
    return made;
  };
  scene.effects[1].filters = filters({{Kind::brightness, 0.1},
                                      {Kind::hue, 40},
                                      {Kind::exposure, 0.5},
                                      {Kind::chromaKey, 0.2},
                                      {Kind::gamma, 1.4}});
  scene.effects[2].adjust = true;
  scene.effects[2].filters = filters({{Kind::invert, 0}, {Kind::vibrance, 0.4}, {Kind::temperature, 0.5}});
  scene.effects[3].filters = filters({{Kind::vignette, 0.8}, {Kind::tint, -0.3}});
  for (const std::array<float, 4>& background :
       {std::array<float, 4>{0, 0, 0, 0}, std::array<float, 4>{0.3f, 0.5f, 0.1f, 1}}) {
    const auto plain = render(RowKernels::plain(), scene, background);
    const auto fast = render(RowKernels::best(), scene, background);
    EXPECT_LE(largestDifference(*fast, *plain), 1) << "over alpha " << background[3];
  }
}

TEST(FastPathsTest, LanczosReductionsMatchThePlainPath) {
  RowBandPool pool(2);
  const Texture frame = scenes::videoFrame(960, 540);
  std::optional<Texture> sheet = Texture::make(300, 200, PixelFormat::rgbaFloat);
  const Texture sticker = scenes::softTexture(300, 200, 40);
  drawLayer(*sheet, sticker, LayerBlock::covering(300, 200), LayerDraw::replace, nullptr);
  const struct {
    const Texture& source;
    double part[4];
    int width, height;
  } cases[] = {
      {frame, {0, 0, 960, 540}, 120, 68},
      {frame, {13.5, 7.25, 600.5, 333}, 97, 41},
      {frame, {-30, -20, 1020, 600}, 64, 36},  // beyond the edges, which repeat
      {*sheet, {0, 0, 300, 200}, 71, 53},      // a float source with soft alpha
  };
  for (const auto& c : cases) {
    std::vector<float> results[2];
    for (int fast = 0; fast < 2; ++fast) {
      const KernelChoice choice(fast ? RowKernels::best() : RowKernels::plain());
      const Texture target = *Texture::make(c.width, c.height, PixelFormat::rgbaFloat);
      lanczosScale(c.source, c.part, target, &pool);
      for (int y = 0; y < c.height; ++y)
        results[fast].insert(results[fast].end(), target.floatRow(y), target.floatRow(y) + 4 * c.width);
    }
    for (size_t i = 0; i < results[0].size(); ++i)
      ASSERT_NEAR(results[1][i], results[0][i], 1e-5f) << c.width << "x" << c.height << " value " << i;
  }
}

}  // namespace
}  // namespace zoetra
