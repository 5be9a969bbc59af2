// Palette building: Wu's quantiser, median cut, protection of heavy colours and the refinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "quant/analysis.h"
#include "quant/median_cut.h"
#include "quant/palette_builder.h"
#include "quant/test_images.h"
#include "quant/wu.h"

namespace zt::quant {
namespace {

using base::Rgb8;

// Builds histograms with known contents and checks each stage that turns them into a palette.
// Pixels go into a Histogram, which Wu's quantiser reads directly, while median cut and the
// refinement work on the records that collectBins() extracts from it. buildPalette() takes both
// forms, so the bins must be collected after the last pixels are added and before the call, which
// can clear histogram bins. Repeated calls of the helper below add to the same histogram, which is
// how the tests give colours their weights.
void addPixels(Histogram& hist, Rgb8 c, uint32_t count) {
  test::Image img(count, 1, c.r, c.g, c.b);
  addFrame(hist, img.data(), img.width, 1, img.stride());
}

// A varied picture: smooth gradients with noise, so that every quantiser has real work.
std::unique_ptr<Histogram> noisyGradient(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  test::Image img(96, 64);
  // The clamp matters at the edges: green reaches 63 * 4 = 252, and noise of 12 would make 264,
  // which wraps to 8 as a byte and puts a dark speck in a bright area.
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 96; ++x)
      img.set(x, y, uint8_t(std::clamp(int(x * 2.6) + noise(rng), 0, 255)),
              uint8_t(std::clamp(int(y * 4) + noise(rng), 0, 255)),
              uint8_t(std::clamp(255 - int(x + y) + noise(rng), 0, 255)));
  auto hist = Histogram::make();
  addFrame(*hist, img.data(), img.width, img.height, img.stride());
  return hist;
}

TEST(WuTest, SplitsTwoClustersIntoTheirExactMeans) {
  auto hist = Histogram::make();
  addPixels(*hist, {0, 0, 0}, 10);
  addPixels(*hist, {8, 0, 0}, 10);  // next red level
  addPixels(*hist, {255, 255, 255}, 10);
  // The two dark bins share a box, whose red mean is (10 * 0 + 10 * 8) / 20 = 4.
  EXPECT_EQ(wuQuantize(*hist, 2), (std::vector<Rgb8>{{4, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(wuQuantize(*hist, 1), (std::vector<Rgb8>{{88, 85, 85}}));  // 2550/30 = 85, (80 + 2550)/30 = 87.67
}

TEST(WuTest, StopsWhenNothingIsLeftToSplit) {
  auto hist = Histogram::make();
  addPixels(*hist, {40, 80, 120}, 5);
  // Fewer colours than requested may come back: a single occupied bin cannot be divided.
  EXPECT_EQ(wuQuantize(*hist, 16), (std::vector<Rgb8>{{40, 80, 120}}));
  auto empty = Histogram::make();
  // An empty histogram still yields one black entry, so the result is not empty.
  EXPECT_EQ(wuQuantize(*empty, 16), (std::vector<Rgb8>{{0, 0, 0}}));
}

TEST(MedianCutTest, MeasureFindsTheWidestAxisAndItsSpread) {
  std::vector<BinRecord> bins = {
      {0.5f, -0.1f, 0.0f, 1, 0, 0, 0},
      {0.5f, 0.1f, 0.01f, 3, 0, 0, 0},
  };
  // The first two values are the half-open range of records, here both of them. measure() fills in
  // the rest.
  Box box{0, 2, 0, 0, 0};
  measure(box, bins.data());
  EXPECT_DOUBLE_EQ(box.weight, 4);
  // Axes are numbered L, a, b from 0. L is equal in both records and adds nothing to the score,
  // which sums the spread of all three axes.
  EXPECT_EQ(box.axis, 1);
  // a: mean 0.05, spread 1 x 0.15^2 + 3 x 0.05^2 = 0.03; b: mean 0.0075, spread 0.000075.
  EXPECT_NEAR(box.score, 0.03 + 0.000075, 1e-7);
}

TEST(MedianCutTest, SplitsAtTheWeightedMedian) {
  auto hist = Histogram::make();
  addPixels(*hist, {0, 0, 0}, 10);
  addPixels(*hist, {8, 0, 0}, 10);
  addPixels(*hist, {255, 255, 255}, 10);
  std::vector<BinRecord> bins = collectBins(*hist);
  // The total weight is 30, so the median of 15 falls in the second dark bin and the cut comes
  // after it, leaving white alone and exact.
  std::vector<Rgb8> colours = medianCut(bins, 2);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[1], (Rgb8{255, 255, 255}));
  // Only bounds are checked, since averaging in Oklab and converting back need not give the sRGB
  // mean of 4.
  EXPECT_LE(colours[0].r, 8);  // the two dark bins averaged in Oklab
  EXPECT_LE(colours[0].g, 1);

  // One heavy bin holds more than half of the weight: it splits off alone, whatever its side.
  auto heavy = Histogram::make();
  addPixels(*heavy, {0, 0, 0}, 100);
  addPixels(*heavy, {120, 120, 120}, 1);
  addPixels(*heavy, {128, 128, 128}, 1);
  std::vector<BinRecord> heavyBins = collectBins(*heavy);
  // Black holds 100 of the 102 pixels, so the half-way weight is already reached in its bin. Both
  // greys go to the other box.
  EXPECT_EQ(medianCut(heavyBins, 2)[0], (Rgb8{0, 0, 0}));
}

struct SizeCase {
  Quantizer quantizer;
  bool enhanced;
  size_t limit;
};

TEST(BuildPaletteTest, NeverExceedsTheLimit) {
  for (Quantizer q : {Quantizer::Wu, Quantizer::MedianCut}) {
    for (bool enhanced : {false, true}) {
      for (size_t limit : {1, 2, 3, 4, 5, 16, 255, 256}) {
        // Rebuilt for every combination because buildPalette() may clear the bins of protected
        // colours, which would leave the next round a different picture.
        auto hist = noisyGradient(3);
        std::vector<BinRecord> bins = collectBins(*hist);
        // With more bins than the largest limit, no round can pass by just keeping all colours.
        ASSERT_GT(bins.size(), 256u);
        auto palette = buildPalette(*hist, bins, limit, {q, enhanced}, TaskRunner{});
        EXPECT_GE(palette.size(), 1u);
        EXPECT_LE(palette.size(), limit) << int(q) << enhanced;
        // An upper bound alone would accept a quantiser that stops far too early. At 256, at least
        // 129 entries are required.
        if (limit >= 16) {
          EXPECT_GT(palette.size(), limit / 2);
        }
      }
    }
  }
}

TEST(BuildPaletteTest, FewColoursAreKeptExactlyInKeyOrder) {
  auto hist = Histogram::make();
  std::vector<Rgb8> expected;
  for (int i = 0; i < 40; ++i) {
    // Neighbouring colours may share a red level, but blue moves by 97 modulo 256, so every colour
    // has its own bin and its mean is exact.
    Rgb8 c{uint8_t(255 - i * 6), uint8_t(i * 3 % 256), uint8_t(i * 97 % 256)};
    addPixels(*hist, c, 1 + i);
    expected.push_back(c);
  }
  std::sort(expected.begin(), expected.end(),
            [](Rgb8 x, Rgb8 y) { return Histogram::key(x.r, x.g, x.b) < Histogram::key(y.r, y.g, y.b); });
  std::vector<BinRecord> bins = collectBins(*hist);
  EXPECT_EQ(buildPalette(*hist, bins, 47, {Quantizer::Wu, true}, TaskRunner{}), expected);
}

TEST(BuildPaletteTest, HeavyColoursAreProtectedFirstAndExact) {
  for (Quantizer q : {Quantizer::Wu, Quantizer::MedianCut}) {
    auto hist = noisyGradient(5);
    // The gradient's blue never drops below 255 - 158 - 12 = 85, so none of its pixels land in
    // this bin and its mean stays exactly this colour.
    addPixels(*hist, {201, 13, 77}, 96 * 64);       // half of all pixels
    addPixels(*hist, {33, 140, 250}, 96 * 64 / 8);  // a further heavy colour
    std::vector<BinRecord> bins = collectBins(*hist);
    auto palette = buildPalette(*hist, bins, 16, {q, true}, TaskRunner{});
    ASSERT_GE(palette.size(), 2u);
    // Protected colours lead the palette, heaviest first: 6144 pixels before 768.
    EXPECT_EQ(palette[0], (Rgb8{201, 13, 77}));
    EXPECT_EQ(palette[1], (Rgb8{33, 140, 250}));
    EXPECT_EQ(hist->bins[Histogram::key(201, 13, 77)].count, 0u);  // cleared for the quantiser
  }
}

TEST(BuildPaletteTest, NothingIsProtectedBelowFourColours) {
  auto hist = noisyGradient(5);
  addPixels(*hist, {201, 13, 77}, 96 * 64);
  std::vector<BinRecord> bins = collectBins(*hist);
  buildPalette(*hist, bins, 3, {Quantizer::Wu, false}, TaskRunner{});
  // The returned palette is ignored. A protected colour would have had its bin cleared, so a
  // remaining count shows that protection was skipped.
  EXPECT_GT(hist->bins[Histogram::key(201, 13, 77)].count, 0u);
}

// k-means never makes the fit worse, and its threaded assignment gives the sequential result.
TEST(RefineTest, LowersTheErrorAndKeepsProtectedColours) {
  auto hist = noisyGradient(9);
  std::vector<BinRecord> bins = collectBins(*hist);
  ASSERT_GT(bins.size(), 2048u) << "the assignment must run in several chunks";
  // Median cut works on a copy, so that the refinement and both error measurements see the records
  // as collected.
  std::vector<BinRecord> work = bins;
  std::vector<Rgb8> start = medianCut(work, 24);
  start.insert(start.begin(), Rgb8{1, 2, 3});  // a protected colour far from everything
  RemapPalette before;
  before.assign(start);

  std::vector<Rgb8> refined = start;
  // The second argument is the number of leading entries that must not move, which is why the
  // protected colour was inserted at the front.
  refinePalette(refined, 1, bins, TaskRunner{});
  std::vector<Rgb8> threaded = start;
  refinePalette(threaded, 1, bins, test::threadedRunner(4));
  EXPECT_EQ(refined, threaded);
  EXPECT_EQ(refined[0], (Rgb8{1, 2, 3}));
  RemapPalette after;
  after.assign(refined);
  EXPECT_LT(meanError(bins, after), meanError(bins, before));
}

}  // namespace
}  // namespace zt::quant
