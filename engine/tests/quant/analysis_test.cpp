// The global analysis (transparency, the reserved slot) and the palette choice of single frames.
#include "quant/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "quant/test_images.h"

namespace zt::quant {
namespace {

using base::Rgb8;
using test::Image;

// Runs small synthetic frames through analyze() and checks the global palette it returns: its
// colours, its order and whether an entry is set aside as the transparent slot. The later tests
// pass that palette to FramePalettes::choose(), which returns null to keep the global palette or a
// new set for the frame. The same settings normally go to both steps, because the colour limit and
// the optimize flag shape both palettes. Transparency is handed to FramePalettes as a separate
// argument, so a test can set it independently of the frames.
PaletteSettings settingsWith(uint32_t colors, bool optimize) {
  PaletteSettings s;
  s.colors = colors;
  s.optimize = optimize;
  return s;
}

// Four-colour stripes; pixel i of stripe s gets colour s.
Image stripes(const std::vector<Rgb8>& colours, uint32_t width = 32, uint32_t height = 8) {
  Image img(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Scales the column to a stripe index: with 2 colours and width 32, columns 0 to 15 give 0
      // and 16 to 31 give 1. The index stays below colours.size() because x is below width, but a
      // list longer than the width would lose colours.
      const Rgb8& c = colours[x * colours.size() / width];
      img.set(x, y, c.r, c.g, c.b);
    }
  return img;
}

TEST(AnalysisTest, FortyColoursWithRoomForFortyEightAreKeptExactly) {
  std::vector<Rgb8> colours;
  // Each colour needs a histogram bin of its own, or two would merge into a mean. At most two
  // consecutive colours share a red level, and their blue moves on by 40, which is 5 of the 32
  // levels, so the keys stay distinct.
  for (int i = 0; i < 40; ++i)
    colours.push_back({uint8_t(i * 6), uint8_t(255 - i * 5), uint8_t(i * 40 % 256)});
  std::vector<Image> frames{stripes(colours, 40, 4)};
  GlobalPalette g = analyze(test::sourceOf(frames), settingsWith(48, false), TaskRunner{});
  // The table is expected in bin key order, not stripe order. Comparing whole tables also proves
  // that no slot entry was appended.
  std::vector<Rgb8> sorted = colours;
  std::sort(sorted.begin(), sorted.end(),
            [](Rgb8 x, Rgb8 y) { return Histogram::key(x.r, x.g, x.b) < Histogram::key(y.r, y.g, y.b); });
  EXPECT_EQ(g.set->table(), sorted);
  EXPECT_FALSE(g.transparency);
}

TEST(AnalysisTest, SlotIsReservedForTransparencyOrDifferencing) {
  struct Case {
    uint32_t colors;
    bool optimize;
    uint8_t alpha;  // of one pixel
    size_t tableSize;
    bool transparency;
  };
  const Case cases[] = {
      {256, false, 255, 1, false},                            // a solid colour alone
      {256, true, 255, 2, false},                             // colour + slot for differencing
      {3, true, 255, 2, false},    {2, true, 255, 1, false},  // colors 2: no room for a slot
      {256, false, 127, 2, true},                             // a transparent pixel reserves the slot
      {256, false, 128, 1, false},                            // alpha 128 is opaque
      {2, false, 0, 2, true},                                 // even at 2 colours
  };
  for (const Case& c : cases) {
    Image img(8, 8, 90, 140, 200);
    img.put(5, 90, 140, 200, c.alpha);
    // The second frame is fully opaque, so one transparent pixel in one frame has to be enough to
    // set the flag for the whole animation.
    std::vector<Image> frames{img, Image(8, 8, 90, 140, 200)};
    GlobalPalette g = analyze(test::sourceOf(frames), settingsWith(c.colors, c.optimize), TaskRunner{});
    EXPECT_EQ(g.transparency, c.transparency) << c.colors << c.optimize << int(c.alpha);
    // Fatal on a mismatch, so that table()[0] below is not read from a table of unexpected size.
    ASSERT_EQ(g.set->table().size(), c.tableSize) << c.colors << c.optimize << int(c.alpha);
    EXPECT_EQ(g.set->table()[0], (Rgb8{90, 140, 200}));
    if (c.tableSize == 2) {
      EXPECT_EQ(g.set->transparentIndex(), std::optional<uint8_t>(1));
    }
  }
}

TEST(AnalysisTest, PaletteAndSlotFitTheColourLimit) {
  std::vector<Image> frames;
  for (int f = 0; f < 3; ++f) {
    Image img(64, 32);
    // Pixel 3 is transparent in every frame, so each limit below must also make room for the slot.
    // The other channels wrap at 256 to spread the colours.
    for (uint32_t i = 0; i < 64 * 32; ++i)
      img.put(i, uint8_t(i * 13 + f), uint8_t(i / 8), uint8_t(i * 7), i == 3 ? 0 : 255);
    frames.push_back(img);
  }
  for (uint32_t colors : {2u, 3u, 16u, 256u}) {
    for (auto q : {Quantizer::Wu, Quantizer::MedianCut}) {
      PaletteSettings s = settingsWith(colors, true);
      s.build = {q, true};
      GlobalPalette g = analyze(test::sourceOf(frames), s, test::threadedRunner(2));
      EXPECT_TRUE(g.transparency);
      EXPECT_LE(g.set->table().size(), colors);
      // The slot comes straight after the colours. At a limit of 256 there may be at most 255 of
      // them; with 256 the cast would wrap the expected index to 0.
      EXPECT_EQ(g.set->transparentIndex(), std::optional<uint8_t>(uint8_t(g.set->colourCount())));
    }
  }
}

TEST(FramePalettesTest, GlobalModeNeverBuildsAPalette) {
  std::vector<Image> frames{stripes({{255, 0, 0}, {0, 0, 255}})};
  GlobalPalette g = analyze(test::sourceOf(frames), settingsWith(16, false), TaskRunner{});
  FramePalettes choice(PaletteMode::Global, settingsWith(16, false), false);
  // Neither colour occurs in the red and blue global palette, so a poor fit alone must not trigger
  // a new palette in this mode.
  Image other = stripes({{0, 255, 0}, {255, 255, 0}});
  EXPECT_EQ(choice.choose(other.data(), other.width, other.height, other.stride(), *g.set, TaskRunner{}),
            nullptr);
}

TEST(FramePalettesTest, AutoModeKeepsTheGlobalPaletteWhileItFits) {
  Image red = stripes({{255, 0, 0}, {200, 30, 30}, {120, 0, 0}, {60, 10, 10}});
  std::vector<Image> frames{red, red};
  const PaletteSettings s = settingsWith(16, true);
  GlobalPalette g = analyze(test::sourceOf(frames), s, TaskRunner{});
  FramePalettes choice(PaletteMode::Auto, s, g.transparency);
  // Four colours and the slot fit into 16 entries, so the global palette holds this frame's
  // colours exactly and there is no error to react to.
  EXPECT_EQ(choice.choose(red.data(), red.width, red.height, red.stride(), *g.set, TaskRunner{}), nullptr);
  Image empty(32, 8, 0, 0, 0, 0);  // no opaque pixel
  EXPECT_EQ(choice.choose(empty.data(), empty.width, empty.height, empty.stride(), *g.set, TaskRunner{}),
            nullptr);

  Image green = stripes({{0, 255, 0}, {0, 90, 255}});
  auto own = choice.choose(green.data(), green.width, green.height, green.stride(), *g.set, TaskRunner{});
  ASSERT_NE(own, nullptr);
  // Key order puts the blue first although its stripe comes second: its key is 11 * 32 + 31 = 383,
  // while pure green has 31 * 32 = 992. The final black entry is the slot.
  EXPECT_EQ(own->table(), (std::vector<Rgb8>{{0, 90, 255}, {0, 255, 0}, {0, 0, 0}}));
  EXPECT_EQ(own->transparentIndex(), std::optional<uint8_t>(2));  // optimize reserves the slot
}

TEST(FramePalettesTest, AutoThresholdIsAMeanSquaredOklabErrorOf0_0009) {
  RemapPalette grey;
  grey.assign({{128, 128, 128}});
  // A single-colour image fills one bin, so the mean error is simply the squared distance from
  // that colour to the only palette entry.
  auto binsOf = [](Rgb8 c) {
    auto hist = Histogram::make();
    Image img(4, 4, c.r, c.g, c.b);
    addFrame(*hist, img.data(), 4, 4, img.stride());
    return collectBins(*hist);
  };
  EXPECT_NEAR(meanError(binsOf({128, 128, 128}), grey), 0.0, 1e-12);
  // 128 -> 136 moves Oklab L by about 0.026: error 0.0007, below the threshold; 140 is above it.
  EXPECT_LT(meanError(binsOf({136, 136, 136}), grey), 0.0009);
  // The limit 0.0009 corresponds to a distance of 0.03. Going from 128 to 140 moves L by about
  // 0.04, an error near 0.0016.
  EXPECT_GT(meanError(binsOf({140, 140, 140}), grey), 0.0009);
}

TEST(FramePalettesTest, PerFrameModeUsesTheGlobalTransparencyForTheSlot) {
  Image frame = stripes({{10, 20, 30}, {200, 100, 0}});
  std::vector<Image> frames{frame};
  const PaletteSettings s = settingsWith(16, false);
  GlobalPalette g = analyze(test::sourceOf(frames), s, TaskRunner{});
  // The frame is opaque and optimize is off, so this flag is the only thing that can cause a slot.
  FramePalettes withTransparency(PaletteMode::PerFrame, s, true);
  auto own =
      withTransparency.choose(frame.data(), frame.width, frame.height, frame.stride(), *g.set, TaskRunner{});
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->transparentIndex(), std::optional<uint8_t>(2));
  FramePalettes opaque(PaletteMode::PerFrame, s, false);
  own = opaque.choose(frame.data(), frame.width, frame.height, frame.stride(), *g.set, TaskRunner{});
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->transparentIndex().has_value());
  // The frame is the only one analysed, so a separate palette is built even though the global one
  // already fits. The serial tells the two sets apart.
  EXPECT_NE(own->serial(), g.set->serial());
}

}  // namespace
}  // namespace zt::quant
