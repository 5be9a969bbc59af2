// Tests of mask coverage: shapes on a 16 × 16 canvas, bad points, feathering, erasing and the cache.
#include "Render/MaskTextures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Render/GaussianBlur.h"

namespace zoetra {
namespace {

using Mask = ProjectSnapshot::Mask;
using MaskKind = ProjectSnapshot::MaskKind;
using Stroke = ProjectSnapshot::Stroke;

// Shapes are given as fractions of the canvas. With 16 pixels a side, 0.25 falls exactly on pixel
// edge 4 and 0.0625 is one pixel, so the tests can expect exact values.
constexpr int kMaskSide = 16;
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Gives the 16 × 16 coverage of a mask. If there is none, the expectation records the failure and
// a plane of 77s is returned, which also fails later comparisons with 0 or 255 and keeps the index
// in at() within bounds.
std::vector<uint8_t> coverageOf(const Mask& mask) {
  const auto bytes = MaskTextures::coverage(mask, kMaskSide, kMaskSide, nullptr);
  EXPECT_TRUE(bytes);
  return bytes.value_or(std::vector<uint8_t>(kMaskSide * kMaskSide, 77));
}

// Rows follow each other without padding, so pixel (8, 1) is byte 1 × 16 + 8 = 24.
uint8_t at(const std::vector<uint8_t>& bytes, int x, int y) {
  return bytes[static_cast<size_t>(y * kMaskSide + x)];
}

// Feather is set to 0 so that shapes keep their sharp edges; a test that wants blurring sets it
// afterwards.
Mask maskOf(MaskKind kind, std::vector<double> rect = {}) {
  Mask mask;
  mask.kind = kind;
  mask.rect = std::move(rect);
  mask.feather = 0;
  return mask;
}

TEST(MaskTexturesTest, RectCoversExactlyItsPixels) {
  // The rect is x, y, width and height: it runs from 0.25 × 16 = 4 to (0.25 + 0.5) × 16 = 12, with
  // the end excluded, so pixels 4 to 11 are covered.
  const std::vector<uint8_t> bytes = coverageOf(maskOf(MaskKind::rect, {0.25, 0.25, 0.5, 0.5}));
  for (int y = 0; y < kMaskSide; ++y)
    for (int x = 0; x < kMaskSide; ++x) {
      const bool inside = x >= 4 && x <= 11 && y >= 4 && y <= 11;
      ASSERT_EQ(at(bytes, x, y), inside ? 255 : 0) << x << "," << y;
    }
}

TEST(MaskTexturesTest, MalformedShapesCoverNothing) {
  Mask twoPoints = maskOf(MaskKind::path);
  // Two points enclose no area, so a path needs at least three usable ones.
  twoPoints.points = {{0.1, 0.1}, {0.9, 0.9}};
  // Dropping the short and the non-finite points leaves two.
  Mask badPoints = maskOf(MaskKind::path);
  badPoints.points = {{0.1, 0.1}, {0.5}, {0.9, kNotANumber}, {0.9, 0.9}, {}};
  // A rect or ellipse needs exactly four finite numbers. Five are refused even though the first
  // four describe the full canvas. A malformed shape still yields a plane, all zeros, because
  // coverageOf expects a value.
  const Mask cases[] = {maskOf(MaskKind::rect, {0.25, 0.25, 0.5}),
                        maskOf(MaskKind::ellipse, {0, 0, 1, kNotANumber}),
                        maskOf(MaskKind::rect, {0, 0, 1, 1, 1}), twoPoints, badPoints};
  for (const Mask& mask : cases)
    for (uint8_t v : coverageOf(mask)) ASSERT_EQ(v, 0);
}

TEST(MaskTexturesTest, PathFillsWithWindingAndEllipseStaysInItsBox) {
  // A square traced twice over: even-odd would leave it empty.
  Mask path = maskOf(MaskKind::path);
  // Both rounds go the same way, so the inside has a winding number of 2, which is not zero and is
  // therefore filled.
  path.points = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75},
                 {0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
  const std::vector<uint8_t> square = coverageOf(path);
  EXPECT_EQ(at(square, 8, 8), 255);
  EXPECT_EQ(at(square, 2, 8), 0);

  // This ellipse touches all four sides. In row 8 its left edge curves from 0 to about 0.06 of a
  // pixel, so pixel (0, 8) is nearly but not fully covered, while the corner pixel lies wholly
  // outside.
  const std::vector<uint8_t> ellipse = coverageOf(maskOf(MaskKind::ellipse, {0, 0, 1, 1}));
  EXPECT_EQ(at(ellipse, 8, 8), 255);
  EXPECT_EQ(at(ellipse, 0, 0), 0);
  EXPECT_GT(at(ellipse, 0, 8), 0) << "antialiased rim";
  EXPECT_LT(at(ellipse, 0, 8), 255);
}

TEST(MaskTexturesTest, EraseRemovesEarlierStrokesOnly) {
  Mask painted = maskOf(MaskKind::painted);
  // The number after the points is a radius as a fraction of the side: 0.125 × 16 = 2 pixels to
  // each side of the line, hence a band of 4.
  const Stroke before{{{0.0, 0.5}, {1.0, 0.5}}, 0.125, false};  // a band 4 pixels high through row 8
  const Stroke erase{{{0.5, 0.5}}, 0.25, true};                 // a disc of radius 4 at the centre
  const Stroke after{{{0.5, 0.0}, {0.5, 1.0}}, 0.0625, false};  // a column 2 pixels wide at x = 8
  // Strokes are applied in list order, so an eraser reaches only what stands before it.
  painted.strokes = {before, erase, after};
  const std::vector<uint8_t> bytes = coverageOf(painted);
  EXPECT_EQ(at(bytes, 1, 8), 255) << "the band away from the eraser";
  // The centre of pixel (5, 8) is about 2.5 pixels from the eraser's centre, inside its radius of
  // 4; that of pixel (1, 8) is 6.5 away and keeps its paint.
  EXPECT_EQ(at(bytes, 5, 8), 0) << "the band under the eraser";
  EXPECT_EQ(at(bytes, 8, 7), 255) << "the later column crosses the erased disc";
  EXPECT_EQ(at(bytes, 8, 1), 255);
  EXPECT_EQ(at(bytes, 1, 1), 0);

  Mask dot = maskOf(MaskKind::painted);
  // The first stroke is valid, with a radius of 2 pixels. The last two sit at 0.1 × 16 = 1.6, so
  // any paint from them would show at pixels (1, 1) or (2, 2).
  dot.strokes = {Stroke{{{0.5, 0.5}}, 0.125, false}, Stroke{{}, 0.5, false},
                 Stroke{{{0.1, 0.1}}, kNotANumber, false}, Stroke{{{0.1, 0.1}}, 0.0, false}};
  const std::vector<uint8_t> disc = coverageOf(dot);
  EXPECT_EQ(at(disc, 8, 8), 255) << "one point paints a disc";
  EXPECT_EQ(at(disc, 8, 3), 0);
  EXPECT_EQ(at(disc, 1, 1), 0) << "strokes of no points, no width or a NaN width paint nothing";
  EXPECT_EQ(at(disc, 2, 2), 0);
}

TEST(MaskTexturesTest, FeatherAboveHalfAPixelBlursWithClampedEdges) {
  Mask mask = maskOf(MaskKind::rect, {0.25, 0.25, 0.5, 0.5});
  const std::vector<uint8_t> sharp = coverageOf(mask);
  // Exactly half a pixel still counts as sharp; only a larger feather blurs.
  mask.feather = 0.5;
  EXPECT_EQ(coverageOf(mask), sharp);

  mask.feather = 0.6;
  const std::vector<uint8_t> feathered = coverageOf(mask);
  // The expected plane is the sharp one blurred by 0.3, half the feather of 0.6. It stays in
  // floats until the comparison, so rounding to bytes happens once, at the end.
  std::vector<float> expected(sharp.begin(), sharp.end());
  gaussianBlurPlane(expected.data(), kMaskSide, kMaskSide, 0.3, BlurEdge::clamp, nullptr);
  EXPECT_NE(feathered, sharp);
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(feathered[i], std::lround(expected[i])) << i;

  // A mask covering everything keeps full coverage at the border: edges are clamped, not dark.
  Mask full = maskOf(MaskKind::rect, {0, 0, 1, 1});
  full.feather = 6;
  for (uint8_t v : coverageOf(full)) ASSERT_EQ(v, 255);
}

TEST(MaskTexturesTest, EqualMasksShareAnEntryAndInvertMakesAnother) {
  MaskTextures cache;
  const Mask mask = maskOf(MaskKind::ellipse, {0.1, 0.1, 0.5, 0.5});
  const std::optional<Texture> first = cache.texture(mask, kMaskSide, kMaskSide);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->format(), PixelFormat::r8Coverage);
  // A copy of the mask is passed, so the entry must be found by the mask's values, not by the
  // object's address.
  EXPECT_TRUE(cache.texture(Mask(mask), kMaskSide, kMaskSide)->sharesPixelsWith(*first));
  EXPECT_EQ(cache.cachedCount(), 1u);

  Mask inverted = mask;
  inverted.invert = true;
  const std::optional<Texture> second = cache.texture(inverted, kMaskSide, kMaskSide);
  EXPECT_FALSE(second->sharesPixelsWith(*first));
  EXPECT_EQ(cache.cachedCount(), 2u);
  // Inverting changes the key but not the pixels, so the inversion has to be applied where the
  // texture is used.
  for (int y = 0; y < kMaskSide; ++y)
    EXPECT_EQ(std::memcmp(first->row(y), second->row(y), kMaskSide), 0)
        << "the texture holds uninverted coverage";
  EXPECT_FALSE(cache.texture(mask, 8, kMaskSide)->sharesPixelsWith(*first)) << "another size, another entry";

  // A side of zero, or one past the largest allowed, gives no texture.
  EXPECT_FALSE(cache.texture(mask, 0, kMaskSide));
  EXPECT_FALSE(cache.texture(mask, Texture::maxSide + 1, 1));

  // Seventeen entries are kept; the eighteenth empties the cache first.
  for (int width = 1; cache.cachedCount() < MaskTextures::capacity + 1; ++width)
    cache.texture(mask, width, 2);
  // This width was not used by the loop, so it needs a new entry. The full cache is emptied and
  // then holds just this one.
  cache.texture(mask, 99, 2);
  EXPECT_EQ(cache.cachedCount(), 1u);
}

}  // namespace
}  // namespace zoetra
