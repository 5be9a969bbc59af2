// Tests of the filter, sharpen and mask passes on float sheets.
#include "Render/FilterKernels.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstdlib>
#include <set>

#include "EffectFixtures.h"
#include "Engine/ProjectSnapshot.h"
#include "Render/FilterGraph.h"
#include "Render/RowBandPool.h"

namespace zoetra {
namespace {

using testing::fixtureSheet;
using testing::pixelOf;
using testing::Rgba8;
using testing::sheetOf;
using Kind = ProjectSnapshot::FilterKind;

// Deliberately not a multiple of 10, so that the pixelate test gets cells cut short at the right
// and bottom edges.
constexpr int kSheetSide = 24;

// The block always carries the 24 by 24 size. A test with another sheet has to set width and
// height itself where the kind depends on them, as the chroma key test does.
FilterBlock blockOf(Kind kind, float amount, std::array<float, 4> params = {0, 0, 0, 0}) {
  FilterBlock block;
  block.width = block.height = kSheetSide;
  block.kind = static_cast<int32_t>(snapshot::code(kind));
  block.amount = amount;
  std::copy(params.begin(), params.end(), block.params);
  return block;
}

Texture run(const FilterBlock& block, const Texture& image, const Texture& table = Texture()) {
  Texture out = *Texture::make(image.width(), image.height(), PixelFormat::rgbaFloat);
  RowBandPool pool(2);
  // The pass takes a table for every kind. When none is given the image stands in: its format and
  // size are not those of a look table, so a look treats it as missing. Each call makes its own
  // output, so runs can be nested.
  filterPass(block, image, table.isNull() ? image : table, out, &pool);
  return out;
}

// The largest difference of any 8-bit channel between two sheets.
int largestDifference(const Texture& a, const Texture& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Rgba8 p = pixelOf(a, x, y), q = pixelOf(b, x, y);
      for (size_t k = 0; k < 4; ++k) worst = std::max(worst, std::abs(p[k] - q[k]));
    }
  return worst;
}

// A look table whose every entry is its own colour.
Texture identityTable() {
  Texture table = *Texture::make(lookTableWidth, lookTableSide, PixelFormat::rgba8Raw);
  for (int g = 0; g < lookTableSide; ++g)
    for (int b = 0; b < lookTableSide; ++b)
      for (int r = 0; r < lookTableSide; ++r) {
        // Green picks the row, blue the block within that row and red the column within the block.
        // Indices 0 to 32 span 0 to 255: 16 gives 127.5, rounded to 128, and 32 gives 255.
        uint8_t* p = table.mutableRow(g) + 4 * (b * lookTableSide + r);
        p[0] = static_cast<uint8_t>(std::lround(r * 255 / 32.0));
        p[1] = static_cast<uint8_t>(std::lround(g * 255 / 32.0));
        p[2] = static_cast<uint8_t>(std::lround(b * 255 / 32.0));
        p[3] = 255;
      }
  return table;
}

TEST(FilterKernelsTest, ColourKindsAndLooksAreTheIdentityAtNeutralAmounts) {
  const Texture image = fixtureSheet(kSheetSide, kSheetSide);
  // Neutral is 0 for every kind listed but gamma, which is an exponent and leaves colours alone at
  // 1.
  const struct {
    Kind kind;
    float amount;
  } neutral[] = {{Kind::brightness, 0}, {Kind::contrast, 0},    {Kind::saturation, 0},
                 {Kind::exposure, 0},   {Kind::gamma, 1},       {Kind::hue, 0},
                 {Kind::vibrance, 0},   {Kind::temperature, 0}, {Kind::tint, 0}};
  for (const auto& c : neutral)
    EXPECT_LE(largestDifference(run(blockOf(c.kind, c.amount), image), image), 1)
        << snapshot::rawValue(c.kind);

  FilterGraph graph(testing::effectsDevice());
  // Walks the looks by code, which works only while they sit together from sepia to transfer.
  // Amount 0 must give the image back even with a real table, and amount 1 must move some channel
  // by more than 8 levels.
  for (int k = snapshot::code(Kind::sepia); k <= static_cast<int>(snapshot::code(Kind::transfer)); ++k) {
    const auto kind = static_cast<Kind>(k);
    const std::optional<Texture> table = graph.lut(kind);
    ASSERT_TRUE(table) << "the build writes every look table: " << snapshot::rawValue(kind);
    EXPECT_LE(largestDifference(run(blockOf(kind, 0), image, *table), image), 1) << snapshot::rawValue(kind);
    EXPECT_GT(largestDifference(run(blockOf(kind, 1), image, *table), image), 8) << snapshot::rawValue(kind);
  }
  // Reading the table the wrong way round would scramble colours even when every entry is its own.
  EXPECT_LE(largestDifference(run(blockOf(Kind::sepia, 1), image, identityTable()), image), 1);
}

TEST(FilterKernelsTest, ALookKindWithoutItsTableLeavesColoursAlone) {
  const Texture image = fixtureSheet(kSheetSide, kSheetSide);
  // No table is passed, so run hands over the image in its place. The result must match exactly,
  // and so must the one below with a table that is a single column too narrow.
  EXPECT_EQ(largestDifference(run(blockOf(Kind::noir, 1), image), image), 0);
  Texture wrongSize = *Texture::make(lookTableWidth - 1, lookTableSide, PixelFormat::rgba8Raw);
  EXPECT_EQ(largestDifference(run(blockOf(Kind::noir, 1), image, wrongSize), image), 0);
}

TEST(FilterKernelsTest, StylisingKindsKeepTheirDefiningProperty) {
  const Texture image = fixtureSheet(kSheetSide, kSheetSide);

  EXPECT_LE(largestDifference(run(blockOf(Kind::invert, 0), run(blockOf(Kind::invert, 0), image)), image), 1);

  // The number of levels is cut down to a whole number: 2.9 gives 2, so a channel can only be 0 or
  // 255. Rounding up to 3 would bring in a middle value near 128.
  const Texture posterised = run(blockOf(Kind::posterize, 2.9f), image);
  for (int y = 0; y < kSheetSide; ++y)
    for (int x = 0; x < kSheetSide; ++x) {
      const Rgba8 p = pixelOf(posterised, x, y);
      for (size_t k = 0; k < 3; ++k) ASSERT_TRUE(p[k] == 0 || p[k] == 255) << x << "," << y << ": " << p[k];
    }

  // Cells from the top-left; the last ones cut short by the edge (24 = 2 × 10 + 4).
  const Texture cells = run(blockOf(Kind::pixelate, 10), image);
  for (int y = 0; y < kSheetSide; ++y)
    for (int x = 0; x < kSheetSide; ++x) {
      // Integer division finds the first pixel of the cell: x = 17 gives 17 / 10 * 10 = 10. Since
      // a cell is filled with one value, exact equality holds, also in the cells that the edge
      // cuts to 4 pixels.
      const float* cellFirst = cells.floatRow(y / 10 * 10) + 4 * (x / 10 * 10);
      const float* p = cells.floatRow(y) + 4 * x;
      for (int k = 0; k < 4; ++k) ASSERT_EQ(p[k], cellFirst[k]) << x << "," << y;
    }
  // Adds up the red of the first full cell before and after. Equal sums mean the cell holds its
  // average and not one picked sample.
  double before = 0, after = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) before += image.floatRow(y)[4 * x], after += cells.floatRow(y)[4 * x];
  EXPECT_NEAR(after, before, 1e-3) << "a cell keeps its mean";

  FilterBlock falseColour = blockOf(Kind::falseColor, 0);
  // Chosen so that the 8-bit results are easy to check: 0.1 is 25.5 and rounds to 26, 0.2 is 51,
  // 0.5 is 127.5 and rounds to 128, and 0.8 is 204.
  const float dark[4] = {0.1f, 0.2f, 0.5f, 1}, light[4] = {1.0f, 0.8f, 0.2f, 1};
  std::copy(dark, dark + 4, falseColour.color);
  std::copy(light, light + 4, falseColour.color2);
  const Texture ramp = sheetOf(2, 1, [](int x, int) { return Rgba8{x * 255, x * 255, x * 255, 255}; });
  const Texture mapped = run(falseColour, ramp);
  EXPECT_EQ(pixelOf(mapped, 0, 0), (Rgba8{26, 51, 128, 255})) << "black takes the shadow colour";
  EXPECT_EQ(pixelOf(mapped, 1, 0), (Rgba8{255, 204, 51, 255})) << "white takes the highlight colour";

  const Texture grey = sheetOf(kSheetSide, kSheetSide, [](int, int) { return Rgba8{180, 180, 180, 255}; });
  const Texture vignetted = run(blockOf(Kind::vignette, 1, {0.75f, 0, 0, 0}), grey);
  // The centre must keep its value exactly, while the corner, farthest from it, must fall from 180
  // to below 60 at full amount.
  EXPECT_EQ(pixelOf(vignetted, kSheetSide / 2, kSheetSide / 2), (Rgba8{180, 180, 180, 255}));
  EXPECT_LT(pixelOf(vignetted, 0, 0)[0], 60);
}

TEST(FilterKernelsTest, ChromaKeyClearsTheKeyColourAndKeepsAFarOne) {
  // Left: the key green; middle: a green a little off the key; right: red.
  const Texture image = sheetOf(3, 1, [](int x, int) {
    return x == 0 ? Rgba8{0, 255, 0, 255} : x == 1 ? Rgba8{60, 230, 60, 255} : Rgba8{220, 30, 40, 255};
  });
  // The amount is how far from the key a colour may lie and still be cleared; the first param
  // widens that limit into a soft ramp. The near green falls on the ramp, and red lies beyond it.
  FilterBlock key = blockOf(Kind::chromaKey, 0.1f, {0.5f, 0, 0, 0});
  key.width = 3, key.height = 1;
  const float green[4] = {0, 1, 0, 1};
  std::copy(green, green + 4, key.color);
  const Texture keyed = run(key, image);
  EXPECT_EQ(pixelOf(keyed, 0, 0)[3], 0);
  const int partly = pixelOf(keyed, 1, 0)[3];
  EXPECT_GT(partly, 0) << "softness lets a near colour through in part";
  EXPECT_LT(partly, 255);
  EXPECT_EQ(pixelOf(keyed, 2, 0), (Rgba8{220, 30, 40, 255}));

  // Spill suppression takes green out of what remains, not red.
  key.amount = 0;
  key.params[0] = 0;
  key.params[1] = 1;
  const Texture spilled = run(key, sheetOf(2, 1, [](int x, int) {
                                return x == 0 ? Rgba8{120, 200, 120, 255} : Rgba8{220, 30, 40, 255};
                              }));
  EXPECT_LT(pixelOf(spilled, 0, 0)[1], 170);
  EXPECT_EQ(pixelOf(spilled, 1, 0), (Rgba8{220, 30, 40, 255}));
}

TEST(FilterKernelsTest, EveryKindStaysWithinAlphaAndNeverRaisesIt) {
  // Clear pixels are spread along diagonals so that they meet every kind. A kind that worked on
  // colour alone would fail there: inverting 0 to 1 where alpha is 0 leaves colour above alpha.
  const Texture image = sheetOf(kSheetSide, kSheetSide, [](int x, int y) {
    return (x + y) % 7 == 0 ? Rgba8{0, 0, 0, 0} : testing::fixtureColour(x, y, kSheetSide, kSheetSide);
  });
  for (Kind kind : snapshot::allCases<Kind>()) {
    // These two need a blur and do not run through filterPass alone. The looks do run here, but
    // without a table, so for them this checks only the unchanged path.
    if (kind == Kind::blur || kind == Kind::sharpen) continue;
    // Amounts far outside the sliders' ranges are held within them.
    for (float amount : {-1e6f, 0.5f, 7.0f, 1e6f}) {
      FilterBlock block = blockOf(kind, amount, {0.3f, 0.5f, 0, 0});
      block.color[1] = 1;
      const Texture out = run(block, image);
      for (int y = 0; y < kSheetSide; ++y)
        for (int x = 0; x < kSheetSide; ++x) {
          const float* p = out.floatRow(y) + 4 * x;
          // Pixelate gives a cell its mean, alpha included; every other kind keeps or lowers alpha.
          const float alphaIn = kind == Kind::pixelate ? 1.0f : image.floatRow(y)[4 * x + 3];
          ASSERT_TRUE(std::isfinite(p[3]) && p[3] >= 0 && p[3] <= alphaIn + 1e-6f)
              << snapshot::rawValue(kind) << " " << amount << " at " << x << "," << y;
          // Colours are premultiplied, so no channel may exceed its pixel's alpha; the small slack
          // is for float rounding. The check for finite values catches a NaN or infinity from the
          // extreme amounts.
          for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(std::isfinite(p[k]) && p[k] >= 0 && p[k] <= p[3] + 1e-6f)
                << snapshot::rawValue(kind) << " " << amount << " at " << x << "," << y;
        }
    }
  }
}

TEST(FilterKernelsTest, SharpenSteepensAnEdgeWithinAlpha) {
  const Texture edge = sheetOf(8, 1, [](int x, int) {
    return x < 4 ? Rgba8{40, 40, 40, 255} : Rgba8{220, 220, 220, 255};
  });
  // The blurred copy is written by hand so that the test depends on sharpenPass alone. At x = 3
  // the edge is 0.157 against a blur of 0.35, and at x = 4 it is 0.863 against the same 0.35;
  // tripled, both differences go past the limits.
  Texture blurred = *Texture::make(8, 1, PixelFormat::rgbaFloat);
  for (int x = 0; x < 8; ++x) {
    const float v = x < 3 ? 0.02f : x < 5 ? 0.35f : 0.7f;
    float* p = blurred.mutableFloatRow(0) + 4 * x;
    p[0] = p[1] = p[2] = v;
    p[3] = 1;
  }
  Texture out = *Texture::make(8, 1, PixelFormat::rgbaFloat);
  FilterBlock block = blockOf(Kind::sharpen, 3);
  // Without a pool the pass still does all its rows.
  sharpenPass(block, edge, blurred, out, nullptr);
  EXPECT_EQ(pixelOf(out, 3, 0)[0], 0) << "the dark side of the edge overshoots and is held at 0";
  EXPECT_EQ(pixelOf(out, 4, 0)[0], 255) << "the bright side is held at α";
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.floatRow(0)[4 * x + 3], 1.0f);
}

TEST(FilterKernelsTest, MaskKeepsCoveredPixelsOrTheirComplement) {
  const Texture image = sheetOf(4, 1, [](int, int) { return Rgba8{200, 100, 50, 255}; });
  Texture coverage = *Texture::make(4, 1, PixelFormat::r8Coverage);
  const uint8_t values[4] = {0, 255, 128, 255};
  std::copy(values, values + 4, coverage.mutableRow(0));
  for (float invert : {0.0f, 1.0f}) {
    Texture out = *Texture::make(4, 1, PixelFormat::rgbaFloat);
    // The mask pass reads its invert flag from the first param. The kind given to blockOf has no
    // say: with the flag at 0, the coverage is applied as it is.
    maskPass(blockOf(Kind::invert, 0, {invert, 0, 0, 0}), image, coverage, out, nullptr);
    for (int x = 0; x < 4; ++x) {
      // Coverage 128 keeps 128 / 255, about 0.502, and inverted 127 / 255, about 0.498. Colour is
      // scaled by the same factor as alpha, which keeps the pixel premultiplied.
      const float keep = (invert == 1 ? 255 - values[x] : values[x]) / 255.0f;
      EXPECT_FLOAT_EQ(out.floatRow(0)[4 * x + 3], keep) << invert << " at " << x;
      EXPECT_FLOAT_EQ(out.floatRow(0)[4 * x], image.floatRow(0)[0] * keep) << invert << " at " << x;
    }
  }
}

}  // namespace
}  // namespace zoetra
