// Oklab conversion: published reference values, round trips and clamping of out-of-gamut values.
#include "base/color.h"

#include <gtest/gtest.h>

namespace zt::base {
namespace {

TEST(ColorTest, PrimariesMatchPublishedOklabValues) {
  struct Case {
    Rgb8 rgb;
    float L, a, b;
  };
  const Case cases[] = {
      {{255, 255, 255}, 1.0f, 0.0f, 0.0f},
      {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
      {{255, 0, 0}, 0.627955f, 0.224863f, 0.125846f},
      {{0, 255, 0}, 0.866440f, -0.233888f, 0.179498f},
      {{0, 0, 255}, 0.452014f, -0.032457f, -0.311528f},
  };
  for (const Case& c : cases) {
    Oklab lab = srgb8ToOklab(c.rgb);
    EXPECT_NEAR(lab.L, c.L, 2e-4) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_NEAR(lab.a, c.a, 2e-4);
    EXPECT_NEAR(lab.b, c.b, 2e-4);
  }
}

TEST(ColorTest, DecodingTableFollowsTheSrgbCurve) {
  EXPECT_EQ(srgb8ToLinear(0), 0.0f);
  EXPECT_EQ(srgb8ToLinear(255), 1.0f);
  EXPECT_NEAR(srgb8ToLinear(10), 10.0 / 255 / 12.92, 1e-7);  // linear segment
  EXPECT_NEAR(srgb8ToLinear(128), 0.2158605, 1e-6);
}

// Every palette colour goes to Oklab and back (median cut, refinement), so the trip must not drift.
TEST(ColorTest, RoundTripReturnsTheSameColour) {
  int mismatches = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 5) {
        Rgb8 in{uint8_t(r), uint8_t(g), uint8_t(b)};
        Rgb8 out = oklabToSrgb8(srgb8ToOklab(in));
        if (!(out == in) && ++mismatches < 5) {
          ADD_FAILURE() << r << "," << g << "," << b << " -> " << int(out.r) << "," << int(out.g) << ","
                        << int(out.b);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ColorTest, OutOfGamutValuesAreClamped) {
  EXPECT_EQ(oklabToSrgb8(2.0f, 0, 0), (Rgb8{255, 255, 255}));
  EXPECT_EQ(oklabToSrgb8(-1.0f, 0, 0), (Rgb8{0, 0, 0}));
  Rgb8 vivid = oklabToSrgb8(0.6f, 0.4f, 0.0f);  // beyond sRGB red-magenta
  EXPECT_EQ(vivid.r, 255);
  EXPECT_EQ(vivid.g, 0);
}

}  // namespace
}  // namespace zt::base
