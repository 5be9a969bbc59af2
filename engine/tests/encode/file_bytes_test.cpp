// Exact bytes of tiny files, and the file layout of each palette mode, loop setting and slot.
#include <gtest/gtest.h>

#include "encode_test_util.h"

using namespace zt::test;

namespace {

std::vector<uint8_t> encodeToBytes(Encoder& enc, const TempDir& dir) {
  std::string path = dir.file("out.gif");
  EXPECT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0);
  return readFile(path);
}

}  // namespace

TEST(FileBytes, OneRedPixelWithoutLoop) {
  TempDir dir;
  ZtEncodeSettings s = settings(1, 1, 2);
  Encoder enc(s);
  std::vector<uint8_t> px;
  putPixel(px, 255, 0, 0);
  enc.push(px, 1, 10);
  // One line per block of the file.
  // clang-format off
  const std::vector<uint8_t> expected = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF0, 0, 0,  // screen: global table of 2 entries
      0xFF, 0, 0, 0, 0, 0,                                   // red, then black padding
      0x21, 0xF9, 0x04, 0x04, 10, 0, 0, 0,                   // disposal 1, no transparency, 10 cs
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00,                    // whole canvas, no local table
      0x02, 0x02, 0x44, 0x01, 0x00,                          // clear, 0, end in 3-bit codes
      0x3B};
  // clang-format on
  EXPECT_EQ(encodeToBytes(enc, dir), expected);
  ZtEncodeStats stats;
  zt_encoder_stats(enc, &stats);
  EXPECT_EQ(stats.bytes, expected.size());
  EXPECT_EQ(stats.frames, 1u);
  EXPECT_EQ(stats.written_frames, 1u);
  EXPECT_EQ(stats.palette_size, 1u);
  EXPECT_EQ(stats.has_transparency, 0u);
  EXPECT_EQ(stats.local_palettes, 0u);
}

TEST(FileBytes, TwoColoursLoopingForever) {
  TempDir dir;
  ZtEncodeSettings s = settings(2, 1, 2);
  s.loop_count = 0;
  Encoder enc(s);
  std::vector<uint8_t> px;
  putPixel(px, 255, 0, 0);
  putPixel(px, 0, 0, 255);
  enc.push(px, 2, 1);  // stored as 2
  // One line per block of the file.
  // clang-format off
  const std::vector<uint8_t> expected = {
      'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0xF0, 0, 0,
      0, 0, 0xFF, 0xFF, 0, 0,  // palette in bin key order: blue before red
      0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0x00,
      0x21, 0xF9, 0x04, 0x04, 2, 0, 0, 0,
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x00,
      0x02, 0x02, 0x0C, 0x0A, 0x00,  // clear, 1, 0, end: 100 001 000 101
      0x3B};
  // clang-format on
  EXPECT_EQ(encodeToBytes(enc, dir), expected);
}

TEST(FileBytes, LayoutOfModesSlotsAndTables) {
  struct Case {
    const char* what;
    uint32_t colors, palette_mode, optimize, distinct;
    int32_t loop;
    uint8_t packed;     // screen descriptor
    size_t local_size;  // 0: no local tables
    bool transparent;   // frames carry a transparent index
    uint8_t background;
  } cases[] = {
      // three colours are padded to a table of 4
      {"global, 3 colours", 256, 0, 0, 3, 5, 0xF1, 0, false, 0},
      // optimize reserves a transparent slot after the colours: 3 + 1
      {"global with slot", 256, 0, 1, 3, -1, 0xF1, 0, true, 3},
      // 129 colours need a table of 256
      {"global, 129 colours", 256, 0, 0, 129, 0, 0xF7, 0, false, 0},
      // per frame: no global table, each frame its own
      {"per frame", 256, 1, 0, 3, -1, 0x00, 4, false, 0},
      // colors 2 with optimize: no room for a slot
      {"two colours, optimize", 2, 0, 1, 2, -1, 0xF0, 0, false, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const uint32_t w = 16, h = 16;
    ZtEncodeSettings s = settings(w, h, c.colors);
    s.palette_mode = c.palette_mode;
    s.optimize = c.optimize;
    s.loop_count = c.loop;
    Encoder enc(s);
    for (int f = 0; f < 2; ++f) {
      std::vector<uint8_t> px;
      for (uint32_t i = 0; i < w * h; ++i) {
        uint32_t k = (i + f) % c.distinct;  // each colour in a histogram bin of its own
        putPixel(px, static_cast<uint8_t>(k % 32 * 8), static_cast<uint8_t>(k / 32 * 8), 7);
      }
      enc.push(px, w);
    }
    GifLayout g = walkGif(encodeToBytes(enc, dir));
    ASSERT_TRUE(g.ok) << c.what;
    EXPECT_EQ(g.packed, c.packed) << c.what;
    EXPECT_EQ(g.background, c.background) << c.what;
    EXPECT_EQ(g.has_loop, c.loop >= 0) << c.what;
    if (c.loop >= 0) {
      EXPECT_EQ(g.loop, c.loop) << c.what;
    }
    ASSERT_EQ(g.images.size(), 2u) << c.what;
    for (const GifImage& im : g.images) {
      EXPECT_EQ(im.local_table, c.local_size != 0) << c.what;
      EXPECT_EQ(im.local_size, c.local_size) << c.what;
      EXPECT_EQ(im.has_transparent, c.transparent) << c.what;
      EXPECT_EQ(im.disposal, 1) << c.what;
    }
  }
}
