// GIF frame composition: tables, transparency, disposals, interlacing, clipping, request order.
#include <gtest/gtest.h>

#include <vector>

#include "decoder_test_util.h"
#include "gif_builder.h"
#include "zoetra_engine.h"

namespace {

using namespace zt::gif::testing;

constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// A screen with a four-colour global table: red, green, blue, white.
File screenOf(uint16_t w, uint16_t h) {
  File f;
  f.width = w;
  f.height = h;
  f.global_table = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  f.background = 3;  // white, which disposal must never paint
  return f;
}

Frame solid(uint16_t left, uint16_t top, uint16_t w, uint16_t h, uint8_t index) {
  Frame f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  f.indices.assign(size_t{w} * h, index);
  return f;
}

Frame withControl(Frame f, uint8_t disposal, int transparent = -1, uint16_t delay = 0) {
  f.control = true;
  f.disposal = disposal;
  f.transparent = transparent;
  f.delay_cs = delay;
  return f;
}

TEST(GifFrame, PaintsFromTheGlobalOrLocalTable) {
  File f = screenOf(3, 1);
  Frame global;
  global.width = 3;
  global.height = 1;
  global.indices = {0, 2, 3};
  Frame local = global;
  local.local_table = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};  // padded to 4 entries with black
  local.indices = {2, 0, 3};
  f.frames = {global, local};
  DecoderPtr d = openGif(build(f));
  EXPECT_EQ(frameOf(d.get(), 0), (Canvas{kRed, kBlue, kWhite}));
  EXPECT_EQ(frameOf(d.get(), 1), (Canvas{{70, 80, 90, 255}, {10, 20, 30, 255}, kBlack}));
}

TEST(GifFrame, IndicesBeyondTheTableAreOpaqueBlack) {
  File f = screenOf(4, 1);
  f.global_table = {{9, 9, 9}, {8, 8, 8}};  // two entries; min code size 2 allows indices up to 3
  Frame frame = solid(0, 0, 4, 1, 0);
  frame.indices = {0, 1, 2, 3};
  frame.min_code_size = 2;
  f.frames = {frame};
  DecoderPtr d = openGif(build(f));
  EXPECT_EQ(frameOf(d.get(), 0), (Canvas{{9, 9, 9, 255}, {8, 8, 8, 255}, kBlack, kBlack}));
}

TEST(GifFrame, WithoutAnyColourTableTheFrameFails) {
  File f = screenOf(1, 1);
  f.global_table.clear();
  Frame frame = solid(0, 0, 1, 1, 0);
  frame.min_code_size = 2;
  f.frames = {frame};
  DecoderPtr d = openGif(build(f));
  std::vector<uint8_t> out(4, 7);
  EXPECT_EQ(zt_gif_frame(d.get(), 0, out.data(), nullptr), 1);
  EXPECT_EQ(out, std::vector<uint8_t>(4, 7));
}

TEST(GifFrame, TransparentIndexKeepsWhatIsBelow) {
  File f = screenOf(3, 1);
  Frame top = withControl(solid(0, 0, 3, 1, 1), 1, 1);
  top.indices = {1, 2, 1};  // only the middle pixel is drawn
  f.frames = {solid(0, 0, 3, 1, 0), top};
  DecoderPtr d = openGif(build(f));
  EXPECT_EQ(frameOf(d.get(), 1), (Canvas{kRed, kBlue, kRed}));
  // On an empty canvas the transparent pixels stay transparent black.
  f.frames = {top};
  DecoderPtr alone = openGif(build(f));
  EXPECT_EQ(frameOf(alone.get(), 0), (Canvas{kClear, kBlue, kClear}));
}

TEST(GifFrame, EachDisposalMethod) {
  // A 4x1 red screen; frame 1 paints blue over x 1-2 with the disposal under test; frame 2
  // paints green at x 3 only. What x 1-2 show after frame 2 is the disposal's doing.
  struct Case {
    uint8_t disposal;
    Pixel shown;
  } cases[] = {
      {0, kBlue}, {1, kBlue}, {2, kClear}, {3, kRed}, {4, kBlue}, {7, kBlue},
  };
  for (const Case& c : cases) {
    File f = screenOf(4, 1);
    f.frames = {solid(0, 0, 4, 1, 0), withControl(solid(1, 0, 2, 1, 2), c.disposal), solid(3, 0, 1, 1, 1)};
    DecoderPtr d = openGif(build(f));
    EXPECT_EQ(frameOf(d.get(), 1), (Canvas{kRed, kBlue, kBlue, kRed})) << int{c.disposal};
    EXPECT_EQ(frameOf(d.get(), 2), (Canvas{kRed, c.shown, c.shown, kGreen})) << int{c.disposal};
  }
}

TEST(GifFrame, RestoreGoesBackToTheCanvasBeforeThatFrame) {
  // Frame 1 (disposal 2) leaves a hole; frame 2 (disposal 3) is drawn over the hole; frame 3
  // must see the hole again, not frame 1's or frame 2's pixels.
  File f = screenOf(3, 1);
  f.frames = {solid(0, 0, 3, 1, 0), withControl(solid(0, 0, 1, 1, 1), 2),
              withControl(solid(0, 0, 3, 1, 2), 3), withControl(solid(2, 0, 1, 1, 3), 3, 0)};
  DecoderPtr d = openGif(build(f));
  EXPECT_EQ(frameOf(d.get(), 2), (Canvas{kBlue, kBlue, kBlue}));
  EXPECT_EQ(frameOf(d.get(), 3), (Canvas{kClear, kRed, kWhite}));
  // A first frame that restores goes back to the empty canvas.
  f.frames = {withControl(solid(0, 0, 3, 1, 0), 3), solid(1, 0, 1, 1, 1)};
  DecoderPtr first = openGif(build(f));
  EXPECT_EQ(frameOf(first.get(), 1), (Canvas{kClear, kGreen, kClear}));
}

TEST(GifFrame, RestoreKeepsEveryRowOfTheRectangleAndOnlyThat) {
  // Three rows that differ, so a row put back at the wrong place shows. Frame 1 restores a
  // single pixel; frame 2 restores a larger rectangle that runs off the right and bottom edges.
  File f = screenOf(3, 3);
  Frame pattern = solid(0, 0, 3, 3, 0);
  pattern.indices = {0, 1, 2, 1, 2, 3, 2, 3, 0};
  f.frames = {pattern, withControl(solid(0, 0, 1, 1, 3), 3), withControl(solid(1, 1, 4, 4, 3), 3),
              solid(2, 2, 1, 1, 1)};
  const Canvas before{kRed, kGreen, kBlue, kGreen, kBlue, kWhite, kBlue, kWhite, kRed};
  const std::vector<Canvas> expected = {
      before,
      {kWhite, kGreen, kBlue, kGreen, kBlue, kWhite, kBlue, kWhite, kRed},
      {kRed, kGreen, kBlue, kGreen, kWhite, kWhite, kBlue, kWhite, kWhite},
      {kRed, kGreen, kBlue, kGreen, kBlue, kWhite, kBlue, kWhite, kGreen},
  };
  DecoderPtr d = openGif(build(f));
  for (uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(frameOf(d.get(), i), expected[i]) << i;
  // Backwards, so each is composited again from a fresh canvas.
  for (uint32_t i = expected.size(); i-- > 0;) EXPECT_EQ(frameOf(d.get(), i), expected[i]) << i;
}

TEST(GifFrame, FramesAndClearedRectanglesAreClippedToTheScreen) {
  File f = screenOf(3, 2);
  Frame over = withControl(solid(2, 1, 4, 3, 2), 2);  // only (2,1) is on the screen
  over.indices[0] = 1;                                // the one visible pixel
  Frame outside = withControl(solid(40, 40, 2, 2, 1), 2);
  f.frames = {solid(0, 0, 3, 2, 0), over, outside, solid(0, 0, 1, 1, 3)};
  DecoderPtr d = openGif(build(f));
  EXPECT_EQ(frameOf(d.get(), 1), (Canvas{kRed, kRed, kRed, kRed, kRed, kGreen}));
  EXPECT_EQ(frameOf(d.get(), 2), (Canvas{kRed, kRed, kRed, kRed, kRed, kClear}));
  EXPECT_EQ(frameOf(d.get(), 3), (Canvas{kWhite, kRed, kRed, kRed, kRed, kClear}));
}

TEST(GifFrame, ImageFarLargerThanTheScreen) {
  // A 16384 x 16384 image whose few codes cover part of its first row; on a 3 x 2 screen only
  // its corner shows: the decoded pixels, then index 0 where the data ran out.
  File f = screenOf(3, 2);
  Frame frame = solid(0, 0, 2, 1, 2);
  frame.indices = {2, 3};
  frame.min_code_size = 2;
  f.frames = {frame};
  std::vector<uint8_t> bytes = build(f);
  const size_t descriptor = 13 + 12;
  bytes[descriptor + 5] = bytes[descriptor + 7] = 0x00;  // width and height 0x4000
  bytes[descriptor + 6] = bytes[descriptor + 8] = 0x40;
  DecoderPtr d = openGif(bytes);
  EXPECT_EQ(frameOf(d.get(), 0), (Canvas{kBlue, kWhite, kRed, kRed, kRed, kRed}));
}

TEST(GifFrame, EmptyFrameShowsTheDisposedCanvas) {
  File f = screenOf(2, 1);
  f.frames = {withControl(solid(0, 0, 2, 1, 2), 2, -1, 4), withControl(solid(1, 0, 0, 0, 0), 0, -1, 9)};
  DecoderPtr d = openGif(build(f));
  uint16_t delay = 0;
  EXPECT_EQ(frameOf(d.get(), 1, &delay), (Canvas{kClear, kClear}));
  EXPECT_EQ(delay, 9);
}

TEST(GifFrame, InterlacedRowsLandInTheirPasses) {
  // One column whose decoded row r holds the value r; the canvas shows where each row went.
  struct Case {
    uint16_t height;
    std::vector<uint8_t> rows_top_down;  // decoded row shown on each screen row
  } cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {3, {0, 2, 1}},
      {5, {0, 3, 2, 4, 1}},
      {10, {0, 5, 3, 6, 2, 7, 4, 8, 1, 9}},
      {17, {0, 9, 5, 10, 3, 11, 6, 12, 1, 13, 7, 14, 4, 15, 8, 16, 2}},
  };
  for (const Case& c : cases) {
    File f = screenOf(1, c.height);
    f.global_table.clear();
    for (int i = 0; i < 32; ++i) f.global_table.push_back(Rgb{static_cast<uint8_t>(i), 0, 0});
    Frame frame = solid(0, 0, 1, c.height, 0);
    for (uint8_t r = 0; r < c.height; ++r) frame.indices[r] = r;
    frame.interlaced = true;
    f.frames = {frame};
    DecoderPtr d = openGif(build(f));
    Canvas canvas = frameOf(d.get(), 0);
    ASSERT_EQ(canvas.size(), c.height);
    for (uint16_t y = 0; y < c.height; ++y)
      EXPECT_EQ(canvas[y][0], c.rows_top_down[y]) << c.height << " row " << y;
  }
}

TEST(GifFrame, DataThatEndsEarlyKeepsTheFill) {
  // The code stream stops after a few bytes without an end code: the rest of the frame keeps
  // the transparent index (canvas shows through) or index 0 (painted red).
  for (bool transparent : {true, false}) {
    File f = screenOf(64, 1);
    Frame below = solid(0, 0, 64, 1, 3);
    Frame frame = withControl(solid(0, 0, 64, 1, 2), 0, transparent ? 1 : -1);
    for (size_t i = 0; i < 64; ++i) frame.indices[i] = static_cast<uint8_t>(2 + (i & 1));
    frame.lzw.max_bytes = 3;  // clear plus a handful of codes
    f.frames = {below, frame};
    DecoderPtr d = openGif(build(f));
    Canvas canvas = frameOf(d.get(), 1);
    ASSERT_EQ(canvas.size(), 64u);
    EXPECT_EQ(canvas[0], kBlue);
    EXPECT_EQ(canvas[63], transparent ? kWhite : kRed);
  }
}

TEST(GifFrame, RequestsForwardBackwardAndRepeated) {
  File f = screenOf(2, 1);
  f.frames = {withControl(solid(0, 0, 2, 1, 0), 0, -1, 1), withControl(solid(0, 0, 1, 1, 1), 2, -1, 2),
              withControl(solid(1, 0, 1, 1, 2), 0, -1, 3)};
  const Canvas expected[] = {{kRed, kRed}, {kGreen, kRed}, {kClear, kBlue}};
  DecoderPtr d = openGif(build(f));
  for (uint32_t order : {0u, 1u, 2u, 1u, 1u, 0u, 2u, 2u}) {
    uint16_t delay = 0;
    EXPECT_EQ(frameOf(d.get(), order, &delay), expected[order]) << order;
    EXPECT_EQ(delay, order + 1);
  }
  // Jumping straight to the last frame composites the ones before it.
  DecoderPtr fresh = openGif(build(f));
  EXPECT_EQ(frameOf(fresh.get(), 2), expected[2]);
  std::vector<uint8_t> out(8);
  EXPECT_EQ(zt_gif_frame(fresh.get(), 3, out.data(), nullptr), 1);
  EXPECT_EQ(zt_gif_frame(fresh.get(), UINT32_MAX, out.data(), nullptr), 1);
}

TEST(GifFrame, RefusedDataFailsTheFrameAndTheHandleStaysUsable) {
  File f = screenOf(2, 1);
  f.frames = {solid(0, 0, 2, 1, 0), withControl(solid(0, 0, 2, 1, 1), 2), solid(0, 0, 1, 1, 2)};
  std::vector<uint8_t> bytes = build(f);
  // Frame 1's graphic control block starts where a file of frame 0 alone has its trailer.
  File first_only = f;
  first_only.frames.resize(1);
  const size_t frame1 = build(first_only).size() - 1 + 8;
  ASSERT_EQ(bytes[frame1], 0x2C);
  const size_t data = frame1 + 10 + 1;  // descriptor, minimum code size
  ASSERT_GE(bytes[data], 1);
  bytes[data + 1] = 0x34;  // 3-bit codes: 4 (clear), then 6: a table code with no string before it
  DecoderPtr d = openGif(bytes);
  std::vector<uint8_t> out(8, 7);
  EXPECT_EQ(zt_gif_frame(d.get(), 1, out.data(), nullptr), 1);
  EXPECT_EQ(out, std::vector<uint8_t>(8, 7));
  // Later frames retry the failing one; earlier ones restart and work.
  EXPECT_EQ(zt_gif_frame(d.get(), 2, out.data(), nullptr), 1);
  EXPECT_EQ(frameOf(d.get(), 0), (Canvas{kRed, kRed}));
  EXPECT_EQ(zt_gif_frame(d.get(), 1, out.data(), nullptr), 1);
  EXPECT_EQ(frameOf(d.get(), 0), (Canvas{kRed, kRed}));
}

}  // namespace
