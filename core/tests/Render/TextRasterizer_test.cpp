// Tests of colour strings.
#include "Render/TextRasterizer.h"

#include <gtest/gtest.h>

#include <QString>

namespace zoetra {
namespace {

// Parses colour strings into four floats from 0 to 1. A single leading # is optional, and exactly
// six or eight hex digits must follow; anything else gives opaque black.
TEST(TextRasterizerRgbaTest, ReadsSixAndEightDigitsAndFallsBackToOpaqueBlack) {
  struct Case {
    const char* string;
    std::array<int, 4> bytes;
  };
  const Case cases[] = {
      {"#FF0000", {255, 0, 0, 255}},
      {"FF0000", {255, 0, 0, 255}},
      {"#FF000080", {255, 0, 0, 128}},
      {"#1a1F71ff", {0x1A, 0x1F, 0x71, 255}},
      {"red", {0, 0, 0, 255}},
      {"#F00", {0, 0, 0, 255}},
      {"", {0, 0, 0, 255}},
      {"##FF0000", {0, 0, 0, 255}},
      {"+FF0000", {0, 0, 0, 255}},
      {" FF00000", {0, 0, 0, 255}},
      {"#FF0000800", {0, 0, 0, 255}},
      {"#GG0000", {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    const std::array<float, 4> colour = TextRasterizer::rgba(QString::fromLatin1(c.string));
    // Each channel is its byte divided by 255, so alpha 80 in hex is 128 / 255, about 0.502; six
    // digits leave alpha at 1.
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(colour[static_cast<size_t>(k)], c.bytes[static_cast<size_t>(k)] / 255.0f)
          << c.string << " channel " << k;
  }
}

}  // namespace
}  // namespace zoetra
