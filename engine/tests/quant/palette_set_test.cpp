// Palette sets: the table with its transparent slot, serial identity and the lossy neighbour lists.
#include "quant/palette_set.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zt::quant {
namespace {

using base::Rgb8;

TEST(PaletteSetTest, ReservedSlotIsAnExtraBlackEntryThatIsNeverSearched) {
  PaletteSet set({{200, 10, 10}, {10, 200, 10}}, true, 0);
  EXPECT_EQ(set.table(), (std::vector<Rgb8>{{200, 10, 10}, {10, 200, 10}, {0, 0, 0}}));
  EXPECT_EQ(set.transparentIndex(), std::optional<uint8_t>(2));
  EXPECT_EQ(set.colourCount(), 2u);
  EXPECT_LT(set.remap().nearest(base::srgb8ToOklab(0, 0, 0)), 2u);
  EXPECT_FALSE(set.hasNeighbours());
  EXPECT_TRUE(std::all_of(set.nearestCache(), set.nearestCache() + PaletteSet::kCacheCells,
                          [](uint16_t v) { return v == PaletteSet::kEmptyCell; }));

  PaletteSet plain({{200, 10, 10}}, false, 0);
  EXPECT_EQ(plain.table().size(), 1u);
  EXPECT_FALSE(plain.transparentIndex().has_value());
}

TEST(PaletteSetTest, SerialsAreNeverReused) {
  uint64_t first = 0;
  {
    PaletteSet a({{1, 2, 3}}, false, 0);
    first = a.serial();
  }
  PaletteSet b({{1, 2, 3}}, false, 0);
  PaletteSet c({{1, 2, 3}}, false, 0);
  EXPECT_NE(b.serial(), first);
  EXPECT_NE(c.serial(), b.serial());
}

TEST(PaletteSetTest, LossyRadiusScalesWithStrength) {
  EXPECT_FLOAT_EQ(lossyRadius(100), 0.04f);
  EXPECT_FLOAT_EQ(lossyRadius(200), 0.08f);
  EXPECT_FLOAT_EQ(lossyRadius(25), 0.01f);
}

TEST(PaletteSetTest, NeighboursAreNearestFirstWithinTheRadius) {
  // Greys with Oklab L 0.277, 0.293, 0.313 and 0.356, a far red, and the slot.
  std::vector<Rgb8> palette = {{40, 40, 40}, {44, 44, 44}, {49, 49, 49}, {60, 60, 60}, {250, 0, 0}};
  PaletteSet set(palette, true, 100);
  ASSERT_TRUE(set.hasNeighbours());
  const float r2 = lossyRadius(100) * lossyRadius(100);
  for (size_t i = 0; i < palette.size(); ++i) {
    auto list = set.neighbours(i);
    float last = 0;
    for (uint8_t j : list) {
      EXPECT_NE(j, i);
      EXPECT_LT(j, palette.size());
      float d = distance2(set.remap().lab(i), set.remap().lab(j));
      EXPECT_LE(d, r2);
      EXPECT_GE(d, last);
      last = d;
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(set.neighbours(0).begin(), set.neighbours(0).end()),
            (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(set.neighbours(4).empty());  // the red has no neighbour within 0.04
  EXPECT_TRUE(set.neighbours(5).empty());  // the transparent slot
}

// The slot's table colour is black: listing it as a neighbour of dark colours would let the lossy
// coder turn dark pixels into holes.
TEST(PaletteSetTest, TransparentSlotIsNeverANeighbour) {
  std::vector<Rgb8> palette;  // greys 1, 3 ... 39; grey 1 lies 0.067 from black in Oklab
  for (int v = 1; v < 40; v += 2) palette.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
  PaletteSet set(palette, true, 200);
  ASSERT_LE(distance2(base::srgb8ToOklab(1, 1, 1), base::srgb8ToOklab(0, 0, 0)),
            lossyRadius(200) * lossyRadius(200));
  const uint8_t slot = *set.transparentIndex();
  for (size_t i = 0; i < set.table().size(); ++i) {
    auto list = set.neighbours(i);
    EXPECT_LE(list.size(), PaletteSet::kMaxNeighbours);
    EXPECT_EQ(std::count(list.begin(), list.end(), slot), 0) << i;
  }
  EXPECT_FALSE(set.neighbours(0).empty());
  EXPECT_EQ(set.neighbours(10).size(), PaletteSet::kMaxNeighbours);  // 16 greys lie within 0.08
}

}  // namespace
}  // namespace zt::quant
