// The frame stage: temporal reuse across palette sets, differencing rectangles and merging.
#include "dither/frame_stage.h"

#include <gtest/gtest.h>

#include <new>

#include "quant/test_images.h"

namespace zt::dither {
namespace {

using base::Rgb8;
using quant::PaletteSet;
using test::Image;

// Each test feeds small images to FrameStage::next one at a time and checks the FrameOutcome it
// returns: whether an image was emitted, its rectangle, indices, disposal and delay. The stage
// carries state from call to call, since merging, differencing and temporal reuse all depend on
// earlier frames, so the order of the calls is part of each test. Palette sets are built by the
// test and passed to every call, which lets a test switch sets between two frames. The 6 x 4 size
// set here must match the images, and it is why full frames have 24 indices.
FrameStageSettings stageSettings(bool optimize, bool transparency = false, uint8_t temporal = 0,
                                 Method method = Method::FloydSteinberg) {
  FrameStageSettings s;
  s.width = 6;
  s.height = 4;
  s.method = method;
  s.optimize = optimize;
  s.transparency = transparency;
  s.temporal = temporal;
  return s;
}

// Black is index 0, white 1 and red 2. In a set that reserves a transparent slot, the slot follows
// the colours and is index 3.
const std::vector<Rgb8> kPalette = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}};

TEST(FrameStageTest, IdenticalFramesMergeIntoOneImage) {
  PaletteSet set(kPalette, true, 0);
  FrameStage stage(stageSettings(true));
  Image frame(6, 4, 255, 0, 0);
  FrameOutcome first = stage.next(frame.data(), frame.stride(), set, 10);
  ASSERT_TRUE(first.emitted);
  EXPECT_EQ(first.rect, (Rect{0, 0, 6, 4}));
  EXPECT_EQ(first.indices, std::vector<uint8_t>(24, 2));
  EXPECT_EQ(first.disposal, 1);
  // An identical frame produces no image; its delay is added to the image already emitted, and the
  // outcome reports the running total: 10 + 7 = 17, then 17 + 3 = 20.
  FrameOutcome second = stage.next(frame.data(), frame.stride(), set, 7);
  EXPECT_FALSE(second.emitted);
  EXPECT_EQ(second.delay, 17);
  FrameOutcome third = stage.next(frame.data(), frame.stride(), set, 3);
  EXPECT_FALSE(third.emitted);
  EXPECT_EQ(third.delay, 20);
}

TEST(FrameStageTest, ChangedPixelsBoundTheRectangleAndUnchangedOnesTurnTransparent) {
  PaletteSet set(kPalette, true, 0);
  FrameStage stage(stageSettings(true));
  Image frame(6, 4, 0, 0, 0);
  stage.next(frame.data(), frame.stride(), set, 5);
  // The changes at (1, 1) and (3, 2) span columns 1 to 3 and rows 1 to 2, hence the rectangle {1,
  // 1, 3, 2}. Only its first and last pixels changed, so the four between them take slot 3.
  frame.set(1u, 1u, 255, 255, 255);
  frame.set(3u, 2u, 255, 0, 0);
  FrameOutcome out = stage.next(frame.data(), frame.stride(), set, 5);
  ASSERT_TRUE(out.emitted);
  EXPECT_EQ(out.rect, (Rect{1, 1, 3, 2}));
  EXPECT_EQ(out.indices, (std::vector<uint8_t>{1, 3, 3, 3, 3, 2}));
  EXPECT_EQ(out.delay, 5);

  // Back to black: the canvas now shows white and red there.
  Image black(6, 4, 0, 0, 0);
  // The four pixels sent as transparent last time still show black, so they count as unchanged
  // again.
  out = stage.next(black.data(), black.stride(), set, 5);
  EXPECT_EQ(out.rect, (Rect{1, 1, 3, 2}));
  EXPECT_EQ(out.indices, (std::vector<uint8_t>{0, 3, 3, 3, 3, 0}));
}

// Differencing compares colours: a new palette set that gives a pixel another index but the same
// colour leaves it unchanged.
TEST(FrameStageTest, DifferencingComparesColoursNotIndices) {
  // Red is index 2 in this set and 0 in the reordered one.
  PaletteSet first(kPalette, true, 0);
  PaletteSet reordered({{255, 0, 0}, {0, 0, 0}, {255, 255, 255}}, true, 0);
  FrameStage stage(stageSettings(true));
  Image frame(6, 4, 255, 0, 0);
  stage.next(frame.data(), frame.stride(), first, 4);
  FrameOutcome out = stage.next(frame.data(), frame.stride(), reordered, 4);
  EXPECT_FALSE(out.emitted);
}

TEST(FrameStageTest, MergedDelaysNeverPass65535) {
  for (bool slot : {true, false}) {
    PaletteSet set(kPalette, slot, 0);
    FrameStage stage(stageSettings(true));
    Image frame(6, 4, 255, 255, 255);
    stage.next(frame.data(), frame.stride(), set, 40000);
    // 40000 + 30000 would pass 65535, so the stage emits a fresh image instead of merging. Nothing
    // changed, so a single pixel is enough: transparent with a slot, otherwise white again.
    FrameOutcome out = stage.next(frame.data(), frame.stride(), set, 30000);
    ASSERT_TRUE(out.emitted) << slot;
    EXPECT_EQ(out.rect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(out.delay, 30000);
    EXPECT_EQ(out.indices, (std::vector<uint8_t>{uint8_t(slot ? 3 : 1)}));
    // The total restarts with the image just emitted: 30000 + 35535 is exactly 65535 and still
    // merges.
    EXPECT_EQ(stage.next(frame.data(), frame.stride(), set, 35535).delay, 65535);
  }
}

TEST(FrameStageTest, FramesAreWrittenWholeWithTransparencyOrWithoutOptimize) {
  struct Case {
    bool optimize, transparency;
    uint8_t disposal;
  };
  // Disposal 2 clears the frame before the next one, so old pixels can't show through new holes.
  // Disposal 1 leaves it in place.
  for (Case c : {Case{true, true, 2}, Case{false, true, 2}, Case{false, false, 1}}) {
    PaletteSet set(kPalette, true, 0);
    FrameStage stage(stageSettings(c.optimize, c.transparency));
    Image frame(6, 4, 0, 0, 0);
    // Pixel 0 gets alpha 0 but the same black as its neighbours, so only alpha can tell it apart.
    // Without transparency it is mapped as plain black.
    frame.put(0, 0, 0, 0, 0);
    // The second pass sends the same frame again, which must still be emitted whole rather than
    // merged.
    for (int i = 0; i < 2; ++i) {
      FrameOutcome out = stage.next(frame.data(), frame.stride(), set, 9);
      ASSERT_TRUE(out.emitted);
      EXPECT_EQ(out.rect, (Rect{0, 0, 6, 4}));
      EXPECT_EQ(out.disposal, c.disposal);
      EXPECT_EQ(out.indices[0], c.transparency ? 3 : 0);
      EXPECT_EQ(out.indices[1], 0);
    }
  }
}

TEST(FrameStageTest, TemporalReuseKeepsIndicesWhileTheSetStaysTheSame) {
  PaletteSet set({{100, 100, 100}, {110, 110, 110}}, false, 0);
  // Without dither no error arrives from neighbours, so each index depends on its own pixel and on
  // reuse alone.
  FrameStage stage(stageSettings(false, false, 5, Method::None));
  Image first(6, 4, 101, 101, 101);
  stage.next(first.data(), first.stride(), set, 5);
  EXPECT_EQ(stage.lastIndices(), std::vector<uint8_t>(24, 0));
  Image drifted(6, 4, 106, 106, 106);  // nearer to 110, but within 5 of the reference
  stage.next(drifted.data(), drifted.stride(), set, 5);
  EXPECT_EQ(stage.lastIndices(), std::vector<uint8_t>(24, 0));

  PaletteSet other({{100, 100, 100}, {110, 110, 110}}, false, 0);  // same colours, another set
  stage.next(drifted.data(), drifted.stride(), other, 5);
  EXPECT_EQ(stage.lastIndices(), std::vector<uint8_t>(24, 1));
}

// A frame's own set is freed after use and the next frame's set may land at the same address.
// Reuse must still see a different set: the indices of the old set mean other colours.
TEST(FrameStageTest, TemporalReuseTellsSetsApartThatShareAnAddress) {
  // Building both sets in one buffer guarantees the shared address, which a heap allocator would
  // not.
  alignas(PaletteSet) unsigned char storage[sizeof(PaletteSet)];
  FrameStage stage(stageSettings(false, false, 5));
  Image red(6, 4, 255, 0, 0);

  auto* own = new (storage) PaletteSet({{255, 0, 0}, {0, 255, 0}}, false, 0);
  stage.next(red.data(), red.stride(), *own, 5);
  EXPECT_EQ(stage.lastIndices(), std::vector<uint8_t>(24, 0));
  own->~PaletteSet();

  auto* next = new (storage) PaletteSet({{0, 255, 0}, {255, 0, 0}}, false, 0);
  ASSERT_EQ(static_cast<void*>(next), static_cast<void*>(own));
  // The pixels are identical to the last frame and so within the tolerance; only recognising the
  // new set prevents reuse of index 0, which now means green.
  stage.next(red.data(), red.stride(), *next, 5);
  EXPECT_EQ(stage.lastIndices(), std::vector<uint8_t>(24, 1));  // red, not the reused green
  next->~PaletteSet();
}

}  // namespace
}  // namespace zt::dither
