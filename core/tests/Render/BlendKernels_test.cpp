// Tests of the blend kernels: hand-computed pairs for every mode and rules that hold over all modes.
#include "Render/BlendKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace zoetra {
namespace {

using Pixel = std::array<float, 4>;

// Works in double and straight from the sRGB curve, so the expected values do not come from the
// kernels' own conversion. Encoded 0.5 decodes to about 0.214.
double decodeExact(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
// The inverse of decodeExact, used to bring results back to encoded values before they are
// compared.
double encodeExact(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

// A premultiplied linear pixel from sRGB-encoded, unpremultiplied values.
Pixel fromEncoded(std::array<double, 3> encoded, double alpha = 1.0) {
  Pixel p;
  // Alpha multiplies after decoding because the curve is not linear: encoded 1.0 at alpha 0.5 must
  // give 0.5, while scaling first would give about 0.214.
  for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(decodeExact(encoded[c]) * alpha);
  p[3] = static_cast<float>(alpha);
  return p;
}

// The destination is taken by value: blendRow writes into the copy, so a test can use the same
// backdrop again for the next mode. x and y are the canvas position handed on to blendRow, which
// matters to dissolve.
Pixel blend(uint32_t mode, Pixel destination, const Pixel& source, int x = 0, int y = 0) {
  blendRow(mode, destination.data(), source.data(), 1, x, y);
  return destination;
}

std::array<double, 3> grey(double v) { return {v, v, v}; }

// With both alphas at 1 the mix reduces to the mode's formula alone. The formulas work on encoded
// values: multiplying 0.5 by 0.5 must give encoded 0.25, where a product of linear values would
// encode to about 0.237.
TEST(BlendKernelsTest, HandComputedPairsOfOpaquePixels) {
  struct Case {
    snapshot::Blend mode;
    std::array<double, 3> backdrop;  // encoded
    std::array<double, 3> source;    // encoded
    std::array<double, 3> expected;  // encoded
  };
  // Overlay of 0.8 over 0.25 is 2 × 0.25 × 0.8 = 0.4. Hue of red over {0.2, 0.4, 0.6} keeps the
  // backdrop's spread of 0.4 and its luminosity of 0.362: {0.4, 0, 0} has luminosity 0.12, so
  // 0.242 is added to each channel. The darkerColor and lighterColor rows fit an order by channel
  // sum, 1.2 against 1.1; the luminosity weights would put the two colours the other way round.
  // Zeros and ones in the dodge, burn and divide rows pin the divisions at their limits, such as 0
  // / 0 giving 0.
  const Case cases[] = {
      {snapshot::Blend::normal, grey(0.3), grey(0.6), grey(0.6)},
      {snapshot::Blend::multiply, grey(0.5), grey(0.5), grey(0.25)},
      {snapshot::Blend::screen, grey(0.5), grey(0.5), grey(0.75)},
      {snapshot::Blend::overlay, grey(0.25), grey(0.8), grey(0.4)},
      {snapshot::Blend::overlay, grey(0.75), grey(0.2), grey(0.6)},
      {snapshot::Blend::darken, grey(0.3), grey(0.6), grey(0.3)},
      {snapshot::Blend::lighten, grey(0.3), grey(0.6), grey(0.6)},
      {snapshot::Blend::colorDodge, {0.3, 0.6, 0.0}, grey(0.5), {0.6, 1.0, 0.0}},
      {snapshot::Blend::colorBurn, {0.6, 0.2, 1.0}, grey(0.5), {0.2, 0.0, 1.0}},
      {snapshot::Blend::softLight, grey(0.25), grey(0.75), grey(0.375)},
      {snapshot::Blend::softLight, grey(0.5), grey(0.25), grey(0.375)},
      {snapshot::Blend::hardLight, grey(0.6), {0.25, 0.75, 0.75}, {0.3, 0.8, 0.8}},
      {snapshot::Blend::difference, grey(0.2), grey(0.7), grey(0.5)},
      {snapshot::Blend::exclusion, grey(0.2), grey(0.7), grey(0.62)},
      {snapshot::Blend::hue, {0.2, 0.4, 0.6}, {1.0, 0.0, 0.0}, {0.642, 0.242, 0.242}},
      {snapshot::Blend::hue, grey(0.5), {1.0, 0.0, 0.0}, grey(0.5)},
      {snapshot::Blend::saturation, grey(0.5), {1.0, 0.0, 0.0}, grey(0.5)},
      {snapshot::Blend::color, grey(0.5), {1.0, 0.0, 0.0}, {1.0, 2.0 / 7.0, 2.0 / 7.0}},
      {snapshot::Blend::luminosity, grey(0.5), {1.0, 0.0, 0.0}, grey(0.3)},
      {snapshot::Blend::linearBurn, {0.6, 0.2, 0.5}, {0.7, 0.3, 0.5}, {0.3, 0.0, 0.0}},
      {snapshot::Blend::darkerColor, {0.2, 0.4, 0.6}, {0.5, 0.5, 0.1}, {0.5, 0.5, 0.1}},
      {snapshot::Blend::lighterColor, {0.2, 0.4, 0.6}, {0.5, 0.5, 0.1}, {0.2, 0.4, 0.6}},
      {snapshot::Blend::linearDodge, {0.6, 0.2, 0.0}, {0.7, 0.3, 0.0}, {1.0, 0.5, 0.0}},
      {snapshot::Blend::vividLight, {0.6, 0.3, 0.3}, {0.25, 0.75, 0.25}, {0.2, 0.6, 0.0}},
      {snapshot::Blend::linearLight, {0.3, 0.2, 0.9}, {0.6, 0.2, 0.6}, {0.5, 0.0, 1.0}},
      {snapshot::Blend::pinLight, {0.7, 0.3, 0.4}, {0.25, 0.75, 0.5}, {0.5, 0.5, 0.4}},
      {snapshot::Blend::hardMix, {0.6, 0.3, 0.9}, grey(0.5), {1.0, 0.0, 1.0}},
      {snapshot::Blend::subtract, {0.7, 0.2, 0.5}, {0.2, 0.7, 0.5}, {0.5, 0.0, 0.0}},
      {snapshot::Blend::divide, {0.3, 0.3, 0.0}, {0.6, 0.0, 0.0}, {0.5, 1.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Pixel out = blend(static_cast<uint32_t>(c.mode), fromEncoded(c.backdrop), fromEncoded(c.source));
    // Compared as encoded values, so the tolerance means the same in dark and light tones.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(encodeExact(out[i]), c.expected[i], 2e-4)
          << "mode " << static_cast<int>(c.mode) << " channel " << i;
    EXPECT_FLOAT_EQ(out[3], 1.0f) << "mode " << static_cast<int>(c.mode);
  }
}

TEST(BlendKernelsTest, TranslucentPixelsMixTheFormulaWithBothAlphas) {
  // Half-transparent white screened over opaque grey: Cb·½ + ½·1.
  Pixel out =
      blend(snapshot::code(snapshot::Blend::screen), fromEncoded(grey(0.5)), fromEncoded(grey(1.0), 0.5));
  // White screened over anything is white, so the blended half contributes 0.5 and the uncovered
  // half keeps 0.5 × 0.214, about 0.607 in all.
  EXPECT_NEAR(out[0], 0.5 * decodeExact(0.5) + 0.5, 1e-5);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  // Opaque red multiplied over half-transparent white: red, opaque.
  out = blend(snapshot::code(snapshot::Blend::multiply), fromEncoded(grey(1.0), 0.5), fromEncoded({1, 0, 0}));
  // Half the red comes from the source where the backdrop is absent and half from red × white
  // where it is present, which add up to full red.
  EXPECT_NEAR(out[0], 1.0, 1e-5);
  EXPECT_NEAR(out[1], 0.0, 1e-5);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  // Difference of a half-transparent colour over half-transparent colour: αo = ½ + ½ − ¼.
  out = blend(snapshot::code(snapshot::Blend::difference), fromEncoded(grey(0.2), 0.5),
              fromEncoded(grey(0.7), 0.5));
  EXPECT_FLOAT_EQ(out[3], 0.75f);
  // Three areas of weight 0.25 each: source alone, backdrop alone, and the overlap, where |0.7 −
  // 0.2| = 0.5 is taken on encoded values and then decoded. The weights add up to the alpha of
  // 0.75.
  EXPECT_NEAR(out[0], decodeExact(0.7) * 0.25 + decodeExact(0.2) * 0.25 + 0.25 * decodeExact(0.5), 1e-5);
}

TEST(BlendKernelsTest, MidGreyIsNeutralForOverlaySoftAndHardLight) {
  for (snapshot::Blend mode : {snapshot::Blend::softLight, snapshot::Blend::hardLight}) {
    // The backdrops include both ends and values on either side of one half, where these formulas
    // change branch.
    for (double backdrop : {0.0, 0.1, 0.35, 0.5, 0.8, 1.0}) {
      const Pixel out =
          blend(static_cast<uint32_t>(mode), fromEncoded(grey(backdrop)), fromEncoded(grey(0.5)));
      EXPECT_NEAR(encodeExact(out[0]), backdrop, 2e-4) << static_cast<int>(mode) << " over " << backdrop;
    }
  }
  // Overlay is hard light with the roles swapped: a mid-grey backdrop passes the source through.
  for (double source : {0.0, 0.2, 0.5, 0.9}) {
    const Pixel out =
        blend(snapshot::code(snapshot::Blend::overlay), fromEncoded(grey(0.5)), fromEncoded(grey(source)));
    EXPECT_NEAR(encodeExact(out[0]), source, 2e-4) << source;
  }
}

TEST(BlendKernelsTest, RulesThatHoldForEveryMode) {
  // One opaque source and two translucent ones, so the rules are checked with and without a
  // backdrop showing through.
  const std::vector<Pixel> sources = {fromEncoded({0.9, 0.2, 0.4}), fromEncoded({0.1, 0.8, 0.5}, 0.6),
                                      fromEncoded(grey(0.5), 0.25)};
  const std::vector<Pixel> backdrops = {fromEncoded({0.3, 0.6, 0.9}), fromEncoded({0.7, 0.1, 0.2}, 0.4),
                                        fromEncoded(grey(0.0))};
  const Pixel transparent = {0, 0, 0, 0};
  // Every mode, and two indices past the last that must blend as normal.
  for (uint32_t mode = 0; mode < blendModeCount + 2; ++mode) {
    for (const Pixel& source : sources) {
      // Dissolve draws translucent sources opaque in places, by design; opaque ones it keeps.
      if (mode == snapshot::code(snapshot::Blend::dissolve) && source[3] < 1.0f) continue;
      // With no backdrop there is nothing to blend with, so the source has to come through
      // unchanged whatever the mode's formula.
      const Pixel out = blend(mode, transparent, source);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[c], source[c], 1e-6) << "mode " << mode << " over nothing";
    }
    for (const Pixel& backdrop : backdrops) {
      // Compared exactly: a fully transparent source must leave the backdrop's floats untouched,
      // not merely close, or empty areas of a layer would drift. Dissolve is held to this too.
      const Pixel out = blend(mode, backdrop, transparent);
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[c], backdrop[c]) << "mode " << mode << " with nothing over it";
    }
  }
  // Indices past the last mode blend exactly as normal.
  for (uint32_t mode : {blendModeCount, 1000u}) {
    // A translucent pair, so that both the formula and the alpha mix have to match those of mode
    // 0.
    const Pixel expected = blend(0, backdrops[1], sources[1]);
    EXPECT_EQ(blend(mode, backdrops[1], sources[1]), expected) << mode;
  }
}

TEST(BlendKernelsTest, DissolveDrawsOpaqueSourcePixelsInAFixedPattern) {
  constexpr int kWidth = 64, kHeight = 64;
  const Pixel backdrop = fromEncoded({0.0, 0.0, 1.0});
  const Pixel source = fromEncoded({1.0, 0.5, 0.0}, 0.5);
  // Starts from a fresh canvas on each call, so two runs can differ only if the pattern itself
  // changes.
  const auto dissolveOnce = [&] {
    std::vector<Pixel> canvas(kWidth * kHeight, backdrop);
    std::vector<Pixel> row(kWidth, source);
    // One call per row, with y handed on so that the pattern can vary down the canvas as well as
    // along it.
    for (int y = 0; y < kHeight; ++y)
      blendRow(snapshot::code(snapshot::Blend::dissolve), canvas[y * kWidth].data(), row[0].data(), kWidth, 0,
               y);
    return canvas;
  };
  const std::vector<Pixel> first = dissolveOnce();
  int drawn = 0;
  for (const Pixel& p : first) {
    // Undrawn pixels must equal the backdrop exactly; any difference counts as drawn and has to
    // pass the checks below.
    if (p == backdrop) continue;
    ++drawn;
    // The source is stored premultiplied with red at 0.5, so a drawn pixel showing 1.0 has had its
    // alpha divided out again.
    EXPECT_NEAR(p[0], 1.0, 1e-6);
    EXPECT_NEAR(p[1], decodeExact(0.5), 1e-6);
    EXPECT_EQ(p[3], 1.0f);
  }
  // About half the pixels, and the same ones every frame.
  EXPECT_GT(drawn, kWidth * kHeight * 45 / 100);
  EXPECT_LT(drawn, kWidth * kHeight * 55 / 100);
  EXPECT_EQ(dissolveOnce(), first);
  // A pixel's fate depends on where it is on the canvas, not where the row starts.
  Pixel shifted = backdrop;
  // A row of a single pixel starting at x = 17, y = 5 must match entry 5 × 64 + 17 = 337 of the
  // full canvas, whose rows started at x = 0.
  blendRow(snapshot::code(snapshot::Blend::dissolve), shifted.data(), source.data(), 1, 17, 5);
  EXPECT_EQ(shifted, first[5 * kWidth + 17]);
}

}  // namespace
}  // namespace zoetra
