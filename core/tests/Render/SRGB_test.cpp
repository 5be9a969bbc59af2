// Tests of the sRGB curves and of the 8-bit boundary (premultiplied BGRA8 to linear floats and back).
#include "Render/SRGB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zoetra::srgb {
namespace {

double decodeExact(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
double encodeExact(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

const Codec& codec() { return Codec::get(); }

TEST(SRGBTest, EveryEightBitValueRoundTrips) {
  for (int v = 0; v < 256; ++v) {
    const float linear = codec().decode8(static_cast<uint8_t>(v));
    EXPECT_FLOAT_EQ(linear, static_cast<float>(decodeExact(v / 255.0))) << v;
    EXPECT_EQ(codec().encode8(linear), v) << v;
  }
  EXPECT_EQ(codec().decode8(0), 0.0f);
  EXPECT_EQ(codec().decode8(255), 1.0f);
}

TEST(SRGBTest, EncodeRoundsToTheNearestStep) {
  // Every linear value on a fine grid, away from the exact midpoints where float rounding of the
  // threshold may go either way.
  for (int i = 0; i <= 200000; ++i) {
    const double linear = i / 200000.0;
    const double steps = encodeExact(linear) * 255.0;
    if (std::fabs(steps - std::floor(steps) - 0.5) < 1e-3) continue;
    EXPECT_EQ(codec().encode8(static_cast<float>(linear)), static_cast<int>(std::lround(steps))) << linear;
  }
  EXPECT_EQ(codec().encode8(-0.5f), 0);
  EXPECT_EQ(codec().encode8(NAN), 0);
  EXPECT_EQ(codec().encode8(7.0f), 255);
}

TEST(SRGBTest, ContinuousCurvesStayWithinTheirBound) {
  double worstDecode = 0, worstEncode = 0;
  for (int i = 0; i <= 100000; ++i) {
    const double x = i / 100000.0;
    worstDecode =
        std::max(worstDecode, std::fabs(codec().decodeUnit(static_cast<float>(x)) - decodeExact(x)));
    worstEncode =
        std::max(worstEncode, std::fabs(codec().encodeUnit(static_cast<float>(x)) - encodeExact(x)));
  }
  EXPECT_LT(worstDecode, 2e-5);
  EXPECT_LT(worstEncode, 2e-5);
  EXPECT_EQ(codec().encodeUnit(-1.0f), 0.0f);
  EXPECT_EQ(codec().encodeUnit(NAN), 0.0f);
  EXPECT_FLOAT_EQ(codec().decodeUnit(2.0f), 1.0f);
}

TEST(SRGBTest, TranslucentWhiteKeepsItsColour) {
  // White at α 128 is stored as 128, 128, 128, 128: its colour is full white, not a dark grey.
  const uint8_t stored[4] = {128, 128, 128, 128};
  float rgba[4];
  codec().load(stored, rgba);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(rgba[c], 128.0 / 255.0, 1e-6) << c;
  uint8_t back[4];
  codec().store(rgba, back);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(back[c], 128) << c;

  // Linear (0.5, 0.5, 0.5, 0.5) is white at half alpha: encode(1)·α is 128, where encoding the
  // premultiplied value would give 188.
  const float halfWhite[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  codec().store(halfWhite, back);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(back[c], 128) << c;
}

TEST(SRGBTest, EveryPremultipliedPixelRoundTrips) {
  for (int alpha = 0; alpha < 256; ++alpha) {
    for (int v = 0; v <= alpha; ++v) {
      const uint8_t stored[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(alpha / 2),
                                 static_cast<uint8_t>(alpha), static_cast<uint8_t>(alpha)};
      float rgba[4];
      codec().load(stored, rgba);
      uint8_t back[4];
      codec().store(rgba, back);
      ASSERT_EQ(std::memcmp(stored, back, 4), 0) << "value " << v << " alpha " << alpha;
    }
  }
}

TEST(SRGBTest, OpaquePixelsDecodeAndEncodePlainly) {
  for (int v = 0; v < 256; ++v) {
    const uint8_t stored[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), 7, 255};
    float rgba[4];
    codec().load(stored, rgba);
    EXPECT_EQ(rgba[0], codec().decode8(7));
    EXPECT_EQ(rgba[1], codec().decode8(static_cast<uint8_t>(255 - v)));
    EXPECT_EQ(rgba[2], codec().decode8(static_cast<uint8_t>(v)));
    EXPECT_EQ(rgba[3], 1.0f);
  }
}

TEST(SRGBTest, OutOfRangeValuesAreTamed) {
  struct Case {
    float rgba[4];
    uint8_t bgra[4];
  };
  const Case cases[] = {
      // Colour above alpha, alpha above 1, NaN and negatives.
      {{2.0f, 0.0f, 0.0f, 1.0f}, {0, 0, 255, 255}},     {{1.0f, 1.0f, 1.0f, 3.0f}, {255, 255, 255, 255}},
      {{NAN, 0.2f, -1.0f, NAN}, {0, 0, 0, 0}},          {{0.3f, 0.3f, 0.3f, 0.0f}, {0, 0, 0, 0}},
      {{0.25f, 0.25f, 0.25f, 0.25f}, {64, 64, 64, 64}},
  };
  for (const Case& c : cases) {
    uint8_t out[4];
    codec().store(c.rgba, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.bgra[i]) << i;
  }
  // A colour byte above its alpha reads as the alpha: the colour cannot exceed full intensity.
  const uint8_t bright[4] = {200, 0, 0, 100};
  float rgba[4];
  codec().load(bright, rgba);
  EXPECT_NEAR(rgba[2], 100.0 / 255.0, 1e-6);
}

TEST(SRGBTest, RowsConvertEveryPixel) {
  const uint8_t row[12] = {0, 0, 255, 255, 128, 128, 128, 128, 0, 0, 0, 0};
  float linear[12];
  loadRow(row, linear, 3);
  EXPECT_EQ(linear[0], 1.0f);
  EXPECT_NEAR(linear[4], 128.0 / 255.0, 1e-6);
  EXPECT_EQ(linear[11], 0.0f);
  uint8_t back[12];
  storeRow(linear, back, 3);
  EXPECT_EQ(std::memcmp(row, back, 12), 0);
}

}  // namespace
}  // namespace zoetra::srgb
