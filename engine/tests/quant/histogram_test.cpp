// Histograms: bin keys, exact channel sums, the transparent count and pixel sampling.
#include "quant/histogram.h"

#include <gtest/gtest.h>

#include "quant/test_images.h"

namespace zt::quant {
namespace {

using test::Image;

TEST(HistogramTest, KeyUsesTheTopFiveBitsOfEachChannel) {
  EXPECT_EQ(Histogram::key(0, 0, 0), 0u);
  EXPECT_EQ(Histogram::key(255, 255, 255), 32767u);
  EXPECT_EQ(Histogram::key(8, 16, 24), (1u << 10) | (2u << 5) | 3u);
  EXPECT_EQ(Histogram::key(15, 23, 31), Histogram::key(8, 16, 24));
}

TEST(HistogramTest, CountsSumsAndTransparentPixels) {
  Image img(3, 2);
  img.put(0, 10, 20, 30);
  img.put(1, 12, 21, 31);         // same bin as pixel 0
  img.put(2, 200, 100, 50, 128);  // alpha 128 is opaque
  img.put(3, 1, 2, 3, 127);       // alpha 127 is transparent
  img.put(4, 1, 2, 3, 0);
  img.put(5, 200, 100, 50);
  auto hist = Histogram::make();
  addFrame(*hist, img.data(), img.width, img.height, img.stride());
  const Histogram::Bin& dark = hist->bins[Histogram::key(10, 20, 30)];
  EXPECT_EQ(dark.count, 2u);
  EXPECT_EQ(dark.red, 22u);
  EXPECT_EQ(dark.green, 41u);
  EXPECT_EQ(dark.blue, 61u);
  EXPECT_EQ(hist->bins[Histogram::key(200, 100, 50)].count, 2u);
  EXPECT_EQ(hist->transparent, 2u);
}

TEST(HistogramTest, SamplingStepKeepsAnalysesUnderAHundredMillionPixels) {
  struct Case {
    uint64_t frames;
    uint32_t width, height;
    uint64_t step;
  };
  const Case cases[] = {
      {1, 1, 1, 1},           {1000, 480, 270, 2},  // 129.6 M pixels
      {100, 1920, 1080, 4},                         // 207 M pixels
      {485, 480, 216, 1},                           // 50,284,800 pixels: below one 50,331,648 unit
      {2, 65535, 65535, 170},
  };
  for (const Case& c : cases) EXPECT_EQ(samplingStep(c.frames, c.width, c.height), c.step) << c.frames;
}

// Sampling counts pixel numbers from the frame's first pixel through the rows, not per row.
TEST(HistogramTest, SampledFrameVisitsEveryStepthPixelAcrossRows) {
  const uint32_t width = 7, height = 4;                            // 28 pixels, each with its own red level
  std::vector<uint8_t> padded(size_t(width + 3) * 4 * height, 0);  // stride with 3 pixels of padding
  const size_t stride = size_t(width + 3) * 4;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = padded.data() + y * stride + x * 4;
      uint32_t n = y * width + x;  // pixel number as red level (top 5 bits)
      p[2] = uint8_t(n << 3);
      p[3] = 255;
    }
  }
  auto hist = Histogram::make();
  addFrame(*hist, padded.data(), width, height, stride, 3);
  for (uint32_t n = 0; n < width * height; ++n) {
    uint32_t expected = n % 3 == 0 ? 1 : 0;
    EXPECT_EQ(hist->bins[Histogram::key(uint8_t(n << 3), 0, 0)].count, expected) << n;
  }
  EXPECT_EQ(hist->transparent, 0u);
}

TEST(HistogramTest, ParallelAnalysisEqualsSequentialAnalysis) {
  std::vector<Image> frames;
  for (int f = 0; f < 5; ++f) {
    Image img(16, 9);
    for (size_t i = 0; i < 16 * 9; ++i)
      img.put(i, uint8_t(i * 7 + f * 31), uint8_t(i * 3), uint8_t(f * 50), i % 11 == 0 ? 0 : 255);
    frames.push_back(img);
  }
  auto sequential = analyzeFrames(test::sourceOf(frames), TaskRunner{});
  auto parallel = analyzeFrames(test::sourceOf(frames), test::threadedRunner(3));
  EXPECT_EQ(sequential->transparent, parallel->transparent);
  for (size_t k = 0; k < Histogram::kBins; ++k) {
    ASSERT_EQ(sequential->bins[k].count, parallel->bins[k].count) << k;
    ASSERT_EQ(sequential->bins[k].red, parallel->bins[k].red) << k;
  }
}

}  // namespace
}  // namespace zt::quant
