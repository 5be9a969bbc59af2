// The picture of fixture frames and reading their code bar back.
#include "Media/FixtureVideoPainter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zoetra {
namespace {

using FixtureVideoWriter::Spec;

// A painted frame; rows carry `padding` extra bytes filled with a marker the painter must not touch.
struct Picture {
  // The buffer is filled with the marker before painting, so any byte the painter skips still
  // holds 0xab afterwards. A picture 14 pixels wide with padding 12 has rows of 14 * 4 + 12 = 68
  // bytes.
  Picture(int width, int height, int index, int padding = 0) : bytesPerRow(width * 4 + padding) {
    spec.width = width;
    spec.height = height;
    bytes.assign(static_cast<size_t>(bytesPerRow) * height, kMarker);
    FixtureVideoWriter::paint(bytes.data(), bytesPerRow, index, spec);
  }
  // B, G, R, A of one pixel.
  std::array<int, 4> at(int x, int y) const {
    // Rows are stepped by bytesPerRow, not width * 4, so padded pictures read correctly. Nothing
    // checks the range: x must stay below the width and y below the height.
    const uint8_t* p = &bytes[static_cast<size_t>(y) * bytesPerRow + 4 * x];
    return {p[0], p[1], p[2], p[3]};
  }
  int index() const {
    return FixtureVideoWriter::decodeIndex(bytes.data(), spec.width, spec.height, bytesPerRow);
  }

  static constexpr uint8_t kMarker = 0xab;
  Spec spec;
  int bytesPerRow;
  std::vector<uint8_t> bytes;
};

// Channels stand in the order at() returns them, so the box is blue 30, green 200, red 245.
constexpr std::array<int, 4> kBlack{0, 0, 0, 255};
constexpr std::array<int, 4> kWhite{255, 255, 255, 255};
constexpr std::array<int, 4> kBox{30, 200, 245, 255};

TEST(FixtureVideoPainter, CodeBarShowsTheFrameNumberMostSignificantBitFirst) {
  // 5 is 00000101 in eight bits, so with the highest bit at the left only columns 5 and 7 are
  // white.
  const Picture frame(640, 360, 5);
  const std::array<std::array<int, 4>, 8> expected{kBlack, kBlack, kBlack, kBlack,
                                                   kBlack, kWhite, kBlack, kWhite};
  // Every pixel of the bar's 60 rows, column by column (each 80 pixels wide).
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(frame.at(x, y), expected[x / 80]) << x << "," << y;
  // 360 / 6 = 60, so row 60 is the first below the bar; x = 600 lies in column 7, which is white
  // inside it.
  EXPECT_NE(frame.at(600, 60), kWhite) << "the bar ends at a sixth of the height";
}

TEST(FixtureVideoPainter, BoxStartsAtTheLeftAndMovesSevenPixelsAFrame) {
  const Picture first(640, 360, 0);
  // The box is 128 x 72 from (0, 180) in frame 0.
  EXPECT_EQ(first.at(0, 180), kBox);
  // The last pixel inside is (0 + 128 - 1, 180 + 72 - 1); the three checks after it step one pixel
  // right, above and below.
  EXPECT_EQ(first.at(127, 251), kBox);
  EXPECT_NE(first.at(128, 180), kBox);
  EXPECT_NE(first.at(0, 179), kBox);
  EXPECT_NE(first.at(0, 252), kBox);

  // Two frames at 7 pixels put the left edge at 14, so the box covers x 14 to 141.
  const Picture third(640, 360, 2);
  EXPECT_NE(third.at(13, 200), kBox);
  EXPECT_EQ(third.at(14, 200), kBox);
  EXPECT_EQ(third.at(141, 200), kBox);
  EXPECT_NE(third.at(142, 200), kBox);

  // 7 x 80 = 560 is past the last start, 640 - 128 = 512: the box wraps to 48.
  const Picture wrapped(640, 360, 80);
  EXPECT_NE(wrapped.at(47, 200), kBox);
  EXPECT_EQ(wrapped.at(48, 200), kBox);
}

TEST(FixtureVideoPainter, BackgroundIsGradientsWithRedShiftedByTheFrame) {
  const Picture frame(640, 360, 10);
  // Results are truncated: blue 100 * 255 / 640 = 39, green 300 * 255 / 360 = 212, red (100 + 300
  // + 30) / 4 = 107.
  EXPECT_EQ(frame.at(100, 300), (std::array<int, 4>{39, 212, 107, 255}));
  // (639 + 359 + 30) / 4 = 257: red wraps past 255.
  EXPECT_EQ(frame.at(639, 359), (std::array<int, 4>{254, 254, 1, 255}));
  EXPECT_EQ(frame.at(0, 60), (std::array<int, 4>{0, 42, 22, 255}));
}

TEST(FixtureVideoPainter, Frame256ShowsFrame0sBarWithOtherRedAndBox) {
  const Picture first(640, 360, 0);
  const Picture later(640, 360, 256);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(later.at(x, 0), first.at(x, 0)) << x;
  EXPECT_EQ(later.index(), 0);
  // Element 2 is red. Row 300 lies below the box, whose last row is 251, so the box can't be what
  // makes the two pixels differ.
  EXPECT_NE(later.at(300, 300)[2], first.at(300, 300)[2]);
  // 7 x 256 mod 512 = 256.
  EXPECT_NE(later.at(0, 200), kBox);
  EXPECT_EQ(later.at(256, 200), kBox);
}

TEST(FixtureVideoPainter, BytesPastTheRowAreLeftAlone) {
  // Each row has 56 bytes of pixels followed by 12 marker bytes, 56 to 67.
  const Picture frame(14, 6, 3, 12);
  for (int y = 0; y < 6; ++y)
    for (int b = 14 * 4; b < frame.bytesPerRow; ++b)
      ASSERT_EQ(frame.bytes[static_cast<size_t>(y) * frame.bytesPerRow + b], Picture::kMarker)
          << y << "," << b;
}

TEST(FixtureVideoPainter, DecodeIndexReadsEveryPaintedFrameModulo256) {
  struct Size {
    int width, height;
  };
  // Widths 12, 14 and 15 don't divide evenly into eight columns, and at heights 6 and 7 a sixth of
  // the height is a single row. Width 8 leaves one pixel per bit.
  for (const Size size : {Size{8, 6}, Size{12, 6}, Size{14, 6}, Size{15, 7}, Size{640, 360}}) {
    for (const int padding : {0, 20}) {
      for (int i = 0; i < 512; ++i) {
        const Picture frame(size.width, size.height, i, padding);
        ASSERT_EQ(frame.index(), i % 256) << size.width << "x" << size.height << " padding " << padding;
      }
    }
  }
}

// Each call has one thing wrong: no pixels, no width, no height. The pixel is white, so reading it
// as a code column would show up as a set bit.
TEST(FixtureVideoPainter, DecodeIndexOfAnEmptyFrameIsZero) {
  const uint8_t pixel[4] = {255, 255, 255, 255};
  EXPECT_EQ(FixtureVideoWriter::decodeIndex(nullptr, 8, 6, 32), 0);
  EXPECT_EQ(FixtureVideoWriter::decodeIndex(pixel, 0, 6, 0), 0);
  EXPECT_EQ(FixtureVideoWriter::decodeIndex(pixel, 1, 0, 4), 0);
}

}  // namespace
}  // namespace zoetra
