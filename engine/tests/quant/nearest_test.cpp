// Nearest-colour search: every vector kernel against the plain loop, ties and padding lanes.
#include "quant/nearest.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quant/remap.h"

namespace zt::quant {
namespace {

std::vector<NearestFn> vectorKernels() {
  std::vector<NearestFn> kernels{nearestVector, nearestKernel()};
  if (nearestAvx2() != nullptr) kernels.push_back(nearestAvx2());
  return kernels;
}

std::vector<base::Rgb8> randomPalette(std::mt19937& rng, size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<base::Rgb8> colours(n);
  for (auto& c : colours) c = {uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
  return colours;
}

TEST(NearestTest, VectorKernelsAgreeWithThePlainLoop) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t n : {1, 2, 7, 8, 9, 15, 16, 17, 100, 255, 256}) {
    RemapPalette palette;
    palette.assign(randomPalette(rng, n));
    for (int q = 0; q < 2000; ++q) {
      base::Oklab lab = base::srgb8ToOklab(uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)));
      uint32_t expected = palette.nearestWith(nearestScalar, lab);
      ASSERT_LT(expected, n);
      for (NearestFn kernel : vectorKernels()) ASSERT_EQ(palette.nearestWith(kernel, lab), expected) << n;
    }
  }
}

TEST(NearestTest, EqualDistancesGoToTheLowestIndex) {
  // The same colour in several lanes and vectors: 3, 11 (other vector, same lane) and 20.
  std::vector<base::Rgb8> colours(24, base::Rgb8{255, 255, 255});
  for (size_t i : {20, 11, 3}) colours[i] = {10, 200, 30};
  RemapPalette palette;
  palette.assign(colours);
  base::Oklab q = base::srgb8ToOklab(10, 200, 30);
  EXPECT_EQ(palette.nearestWith(nearestScalar, q), 3u);
  for (NearestFn kernel : vectorKernels()) EXPECT_EQ(palette.nearestWith(kernel, q), 3u);

  // Two colours at the same distance on either side of the query.
  palette.assign({{0, 0, 0}, {100, 100, 100}, {100, 100, 100}});
  for (NearestFn kernel : vectorKernels()) EXPECT_EQ(palette.nearestWith(kernel, palette.lab(2)), 1u);
}

TEST(NearestTest, PaddingLanesNeverWinAndEmptyPalettesGiveZero) {
  RemapPalette palette;
  EXPECT_EQ(palette.nearest(base::Oklab{0.5f, 0, 0}), 0u);
  palette.assign({{255, 255, 255}});  // seven padding lanes
  for (NearestFn kernel : vectorKernels()) {
    EXPECT_EQ(palette.nearestWith(kernel, base::Oklab{-5, 3, 3}), 0u);
  }
}

}  // namespace
}  // namespace zt::quant
