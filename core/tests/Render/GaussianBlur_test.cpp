// Tests of the Gaussian blur: the exact kernel's shape, the box passes' spread, and both edge rules.
#include "Render/GaussianBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "Render/RowBandPool.h"

namespace zoetra {
namespace {

// A plane of n × n zeros with 1 in the centre, blurred; returns it.
std::vector<float> impulse(int n, double sigma, BlurEdge edge, RowBandPool* pool) {
  std::vector<float> plane(static_cast<size_t>(n * n), 0.0f);
  plane[static_cast<size_t>(n / 2 * n + n / 2)] = 1.0f;
  gaussianBlurPlane(plane.data(), n, n, sigma, edge, pool);
  return plane;
}

// The spread of a blurred impulse along x: its variance.
double varianceAlongX(const std::vector<float>& plane, int n) {
  double mass = 0, moment = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double v = plane[static_cast<size_t>(y * n + x)], dx = x - n / 2;
      mass += v;
      moment += v * dx * dx;
    }
  return moment / mass;
}

TEST(GaussianBlurTest, ImpulseKeepsItsMassAndSpreadsBySigmaSquared) {
  RowBandPool pool(2);
  // Exact kernels up to 3, box passes above; both must spread an impulse by sigma².
  for (double sigma : {0.8, 2.0, 3.0, 3.5, 10.0, 40.0}) {
    const int n = static_cast<int>(std::ceil(sigma * 8)) | 1;
    const std::vector<float> plane = impulse(n, sigma, BlurEdge::zero, &pool);
    EXPECT_NEAR(std::accumulate(plane.begin(), plane.end(), 0.0), 1.0, 1e-4) << sigma;
    EXPECT_NEAR(varianceAlongX(plane, n), sigma * sigma, sigma * sigma * 0.05 + 0.05) << sigma;
    // Symmetric about the centre, and falling off from it.
    const int c = n / 2;
    for (int d = 1; d < c; ++d) {
      const float left = plane[static_cast<size_t>(c * n + c - d)],
                  right = plane[static_cast<size_t>(c * n + c + d)];
      EXPECT_NEAR(left, right, 1e-6f) << sigma << " at " << d;
      EXPECT_LE(right, plane[static_cast<size_t>(c * n + c + d - 1)] + 1e-7f) << sigma << " at " << d;
    }
  }
}

TEST(GaussianBlurTest, SmallSigmaMatchesTheGaussianItself) {
  const std::vector<float> plane = impulse(15, 1.0, BlurEdge::zero, nullptr);
  // The separable kernel's product, normalised over the cut at 3 sigma.
  double norm = 0;
  for (int k = -3; k <= 3; ++k) norm += std::exp(-k * k / 2.0);
  for (int dx : {0, 1, 2, 3}) {
    const double expected = std::exp(-dx * dx / 2.0) / norm / norm;
    EXPECT_NEAR(plane[static_cast<size_t>(7 * 15 + 7 + dx)], expected, 1e-6) << dx;
  }
  EXPECT_EQ(plane[static_cast<size_t>(7 * 15 + 7 + 4)], 0.0f) << "cut at 3 sigma";
}

TEST(GaussianBlurTest, ZeroEdgesFadeTheBorderAndClampEdgesKeepAFlatPlane) {
  RowBandPool pool(2);
  for (double sigma : {2.0, 12.0}) {
    constexpr int n = 64;
    std::vector<float> zero(n * n, 1.0f), clamp(n * n, 1.0f);
    gaussianBlurPlane(zero.data(), n, n, sigma, BlurEdge::zero, &pool);
    gaussianBlurPlane(clamp.data(), n, n, sigma, BlurEdge::clamp, &pool);
    for (float v : clamp) ASSERT_NEAR(v, 1.0f, 1e-5f) << sigma;
    // A corner sees a little over a quarter of its window.
    EXPECT_GT(zero[0], 0.25f) << sigma;
    EXPECT_LT(zero[0], 0.4f) << sigma;
    EXPECT_NEAR(zero[static_cast<size_t>(n / 2 * n + n / 2)], 1.0f, sigma > 10 ? 0.1f : 1e-5f) << sigma;
  }
}

TEST(GaussianBlurTest, SheetsBlurInPlaceAndANonPositiveSigmaCopies) {
  Texture sheet = *Texture::make(9, 9, PixelFormat::rgbaFloat);
  sheet.mutableFloatRow(4)[4 * 4 + 0] = 1.0f;
  sheet.mutableFloatRow(4)[4 * 4 + 3] = 1.0f;
  Texture copy = *Texture::make(9, 9, PixelFormat::rgbaFloat);
  gaussianBlur(sheet, copy, 0.0, BlurEdge::zero, nullptr);
  EXPECT_EQ(copy.floatRow(4)[16], 1.0f);
  gaussianBlur(sheet, copy, std::nan(""), BlurEdge::zero, nullptr);
  EXPECT_EQ(copy.floatRow(4)[16 + 3], 1.0f);

  gaussianBlur(sheet, sheet, 1.0, BlurEdge::zero, nullptr);
  const float* centre = sheet.floatRow(4) + 16;
  EXPECT_NEAR(centre[0], centre[3], 1e-7f) << "red follows alpha: premultiplied values stay within [0, α]";
  EXPECT_LT(centre[3], 0.2f);
  EXPECT_GT(sheet.floatRow(3)[16 + 3], 0.0f);
  EXPECT_EQ(sheet.floatRow(4)[16 + 1], 0.0f) << "an empty channel stays empty";
}

}  // namespace
}  // namespace zoetra
