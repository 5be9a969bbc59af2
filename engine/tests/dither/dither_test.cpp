// Remapping: colour cells, the six dithers on flat colours, margins, transparency and reuse.
#include "dither/dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include "dither/blue_noise.h"
#include "dither/cells.h"
#include "quant/test_images.h"

namespace zt::dither {
namespace {

using base::Rgb8;
using quant::PaletteSet;
using test::Image;

constexpr Method kAllMethods[] = {Method::None,           Method::Ordered,    Method::BlueNoise,
                                  Method::FloydSteinberg, Method::SierraLite, Method::Atkinson};

std::vector<uint8_t> run(const Image& img, PaletteSet& set, const QuantizeOptions& options,
                         TemporalContext* temporal = nullptr) {
  std::vector<uint8_t> out(size_t(img.width) * img.height, 0xEE);
  ErrorRows rows;
  quantize(img.data(), img.width, img.height, img.stride(), set, options, temporal, out.data(), rows);
  return out;
}

QuantizeOptions opts(Method method, float strength = 1.0f) {
  QuantizeOptions o;
  o.method = method;
  o.strength = strength;
  return o;
}

std::vector<Rgb8> greyRamp(int levels) {
  std::vector<Rgb8> ramp;
  for (int i = 0; i < levels; ++i) {
    auto v = uint8_t(i * 255 / (levels - 1));
    ramp.push_back({v, v, v});
  }
  return ramp;
}

TEST(CellsTest, LevelsAndRepresentatives) {
  const std::pair<int, int> levels[] = {{0, 0},    {23, 23},  {24, 24},  {28, 24},  {29, 25},  {218, 62},
                                        {219, 63}, {223, 63}, {224, 64}, {253, 69}, {254, 70}, {255, 70}};
  for (auto [v, level] : levels) EXPECT_EQ(kLevel[v], level) << v;
  const std::pair<int, int> reps[] = {{0, 0},    {23, 23},  {24, 26},  {25, 31},
                                      {62, 216}, {63, 221}, {69, 251}, {70, 255}};
  for (auto [level, rep] : reps) EXPECT_EQ(kRepresentative[level], rep) << level;
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(kLevel[kRepresentative[kLevel[v]]], kLevel[v]) << v;
    EXPECT_LE(std::abs(kRepresentative[kLevel[v]] - v), 2) << v;  // no cell is wider than 5 values
  }
  EXPECT_EQ(cellKey(255, 0, 24), 70u * kLevels * kLevels + 24u);
  EXPECT_EQ(cellKey(255, 255, 255) + 1, kCellKeys);
}

// A white background (protected, so exactly in the palette) next to a light grey panel: white must
// stay white without dither and under error diffusion, not turn into the palette grey nearest some
// stand-in for all the values from 219 up. (Ordered dithers shift it down on purpose.)
TEST(QuantizeTest, WhiteStaysWhiteBesideLightGreys) {
  PaletteSet set({{255, 255, 255}, {241, 243, 244}, {230, 230, 230}, {0, 0, 0}}, false, 0);
  Image img(16, 8, 255, 255, 255);
  for (Method method : {Method::None, Method::FloydSteinberg, Method::SierraLite, Method::Atkinson}) {
    for (uint8_t i : run(img, set, opts(method))) ASSERT_EQ(i, 0) << int(method);
  }
  Image panel(16, 8, 241, 243, 244);
  for (uint8_t i : run(panel, set, opts(Method::FloydSteinberg))) ASSERT_EQ(i, 1);
}

TEST(QuantizeTest, ColoursOfOneCellShareTheirRepresentativesIndex) {
  // 24 and 28 lie in the cell of 26; a palette entry at 27 is nearest to 26, one at 23 to 23.
  PaletteSet set({{23, 0, 0}, {27, 0, 0}, {29, 0, 0}}, false, 0);
  Image img(7, 1);
  for (int i = 0; i < 7; ++i) img.put(i, uint8_t(23 + i), 0, 0);
  EXPECT_EQ(run(img, set, {}), (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(set.nearestCache()[cellKey(26, 0, 0)], 1);
  EXPECT_EQ(set.nearestCache()[cellKey(40, 0, 0)], PaletteSet::kEmptyCell);
}

TEST(QuantizeTest, OrderedSpreadIsTheMeanNearestDistance) {
  const Rgb8 one[] = {{9, 9, 9}};
  EXPECT_FLOAT_EQ(orderedSpread(one, 1), 32.0f);
  EXPECT_FLOAT_EQ(orderedSpread(nullptr, 0), 32.0f);
  const Rgb8 close[] = {{0, 0, 0}, {3, 0, 0}};
  EXPECT_FLOAT_EQ(orderedSpread(close, 2), 4.0f);  // raised to 4
  const Rgb8 far[] = {{0, 0, 0}, {255, 255, 255}};
  EXPECT_FLOAT_EQ(orderedSpread(far, 2), 255.0f);  // 441.7 capped
  auto ramp = greyRamp(16);
  EXPECT_NEAR(orderedSpread(ramp.data(), ramp.size()), 17 * std::sqrt(3.0f), 1e-4);
  const Rgb8 mixed[] = {{0, 0, 0}, {3, 4, 0}, {100, 0, 0}};
  EXPECT_NEAR(orderedSpread(mixed, 3), (5 + 5 + std::sqrt(97.0 * 97 + 4 * 4)) / 3, 1e-4);
}

// A flat colour between two palette entries comes out, on average, as that colour.
TEST(QuantizeTest, EveryDitherKeepsTheMeanOfAFlatColour) {
  for (Method method : kAllMethods) {
    for (float strength : {1.0f, 0.5f}) {
      PaletteSet set(greyRamp(16), false, 0);
      const uint8_t grey = 110;  // between 102 and 119
      Image img(64, 64, grey, grey, grey);
      auto out = run(img, set, opts(method, strength));
      double sum = 0;
      for (uint8_t i : out) {
        ASSERT_LT(i, 16);
        sum += set.table()[i].r;
      }
      double mean = sum / out.size();
      if (method == Method::None) {
        EXPECT_DOUBLE_EQ(mean, 119.0);  // nearest in Oklab (lightness is not linear in sRGB)
      } else if (strength == 1.0f) {
        EXPECT_NEAR(mean, grey, 2.5) << int(method);
      } else if (method >= Method::FloydSteinberg) {
        EXPECT_NEAR(mean, grey, 5.0) << int(method);
      }
    }
  }
}

// Every value's cell representative lies within 2 of it, so palette colours spaced wider than that
// come out as themselves and leave no error to diffuse.
TEST(QuantizeTest, ExactPaletteColoursStayPut) {
  std::vector<Rgb8> ramp;
  for (int v = 0; v < 256; v += 17) ramp.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
  PaletteSet set(ramp, false, 0);
  for (Method method : {Method::None, Method::FloydSteinberg, Method::SierraLite, Method::Atkinson}) {
    Image img(uint32_t(ramp.size()), 4);
    for (uint32_t x = 0; x < img.width; ++x)
      for (uint32_t y = 0; y < 4; ++y) img.set(x, y, ramp[x].r, ramp[x].g, ramp[x].b);
    auto out = run(img, set, opts(method));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % ramp.size()) << int(method);
  }
}

TEST(QuantizeTest, ZeroStrengthDiffusionEqualsNoDither) {
  PaletteSet set(greyRamp(5), false, 0);
  Image img(33, 17);
  for (size_t i = 0; i < 33 * 17; ++i) img.put(i, uint8_t(i * 7), uint8_t(i * 3), uint8_t(i));
  auto plain = run(img, set, opts(Method::None));
  for (Method method : {Method::FloydSteinberg, Method::SierraLite, Method::Atkinson, Method::Ordered})
    EXPECT_EQ(run(img, set, opts(method, 0.0f)), plain) << int(method);
}

// Narrow images push error into the margins on both sides; none of it may be read or written out
// of range (the sanitizer build checks the writes).
TEST(QuantizeTest, NarrowImagesKeepErrorInsideTheMargins) {
  PaletteSet set({{0, 0, 0}, {255, 255, 255}}, false, 0);
  for (uint32_t width : {1u, 2u, 3u}) {
    Image img(width, 40, 128, 128, 128);
    for (Method method : {Method::FloydSteinberg, Method::SierraLite, Method::Atkinson}) {
      for (uint8_t i : run(img, set, opts(method))) ASSERT_LT(i, 2) << width << int(method);
    }
  }
}

TEST(QuantizeTest, TransparentPixelsTakeTheSlotOnlyWhenAsked) {
  PaletteSet set({{0, 0, 0}, {255, 255, 255}}, true, 0);
  Image img(4, 1, 255, 255, 255);
  img.put(1, 255, 255, 255, 127);
  img.put(2, 255, 255, 255, 128);
  img.put(3, 0, 0, 0, 0);
  EXPECT_EQ(run(img, set, opts(Method::None)), (std::vector<uint8_t>{1, 1, 1, 0}));
  for (Method method : kAllMethods) {
    QuantizeOptions options = opts(method);
    options.transparentIndex = 2;
    EXPECT_EQ(run(img, set, options), (std::vector<uint8_t>{1, 2, 1, 2})) << int(method);
    for (uint8_t i : run(img, set, opts(method))) EXPECT_LT(i, 2) << int(method);
  }
}

// Pixel 0 moved by 5 in every channel and keeps its index; pixel 1 moved by 6 in green and is
// remapped; pixel 2 is within the tolerance but its previous index was the transparent slot.
TEST(QuantizeTest, TemporalReuseWithinTheTolerance) {
  PaletteSet set({{100, 100, 100}, {110, 110, 110}}, true, 0);
  Image reference(3, 1, 105, 105, 105);
  Image img(3, 1);
  img.put(0, 100, 110, 100);
  img.put(1, 105, 111, 105);
  img.put(2, 110, 110, 110);
  const std::vector<uint8_t> previous{0, 0, 2};
  TemporalContext temporal{reference.bgra.data(), previous.data(), 3, true};
  QuantizeOptions options = opts(Method::FloydSteinberg);
  options.temporal = 5;
  options.transparentIndex = 2;
  EXPECT_EQ(run(img, set, options, &temporal), (std::vector<uint8_t>{0, 1, 1}));
  // Reused pixels keep their old reference; remapped ones become the new reference.
  EXPECT_EQ(std::vector<uint8_t>(reference.bgra.begin(), reference.bgra.begin() + 4),
            (std::vector<uint8_t>{105, 105, 105, 255}));
  EXPECT_EQ(std::vector<uint8_t>(reference.bgra.begin() + 4, reference.bgra.end()),
            std::vector<uint8_t>(img.bgra.begin() + 4, img.bgra.end()));

  temporal.active = false;  // inactive: every pixel is remapped, the reference is left alone
  Image untouched = reference;
  img.put(0, 109, 109, 109);  // within the tolerance, previous index 0
  EXPECT_EQ(run(img, set, options, &temporal)[0], 1);
  EXPECT_EQ(reference.bgra, untouched.bgra);
}

// The error-diffusion dithers written out plainly: three rows of errors in memory, weights from a
// table, rows rotated after each scan line.
std::vector<uint8_t> plainDiffusion(const Image& img, PaletteSet& set, Method method, float strength,
                                    std::optional<uint8_t> transparent) {
  struct W {
    int row, dx;
    float w;
  };
  std::vector<W> weights;
  if (method == Method::FloydSteinberg)
    weights = {{0, 1, 7 / 16.0f}, {1, -1, 3 / 16.0f}, {1, 0, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
  if (method == Method::SierraLite) weights = {{0, 1, 0.5f}, {1, -1, 0.25f}, {1, 0, 0.25f}};
  if (method == Method::Atkinson)
    weights = {{0, 1, 0.125f}, {0, 2, 0.125f}, {1, -1, 0.125f},
               {1, 0, 0.125f}, {1, 1, 0.125f}, {2, 0, 0.125f}};
  const int w = int(img.width);
  std::vector<std::vector<float>> rows(3, std::vector<float>((w + 4) * 3, 0.0f));
  std::vector<uint8_t> out(img.bgra.size() / 4);
  for (int y = 0; y < int(img.height); ++y) {
    const int d = y % 2 == 0 ? 1 : -1;
    for (int k = 0; k < w; ++k) {
      const int x = d > 0 ? k : w - 1 - k;
      const uint8_t* p = &img.bgra[(size_t(y) * w + x) * 4];
      if (transparent && p[3] < 128) {
        out[size_t(y) * w + x] = *transparent;
        continue;
      }
      float c[3] = {float(p[2]), float(p[1]), float(p[0])};
      float v[3];
      for (int ch = 0; ch < 3; ++ch) {
        c[ch] += rows[0][(x + 2) * 3 + ch];
        v[ch] = std::trunc(std::clamp(c[ch] + 0.5f, 0.0f, 255.0f));
      }
      const uint8_t index = lookupCell(set, uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
      out[size_t(y) * w + x] = index;
      const Rgb8 shown = set.table()[index];
      const float s[3] = {float(shown.r), float(shown.g), float(shown.b)};
      for (int ch = 0; ch < 3; ++ch) {
        float error = std::clamp(strength * (c[ch] - s[ch]), -64.0f, 64.0f);
        for (const W& wt : weights) rows[wt.row][(x + wt.dx * d + 2) * 3 + ch] += error * wt.w;
      }
    }
    std::fill(rows[0].begin(), rows[0].end(), 0.0f);
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
  }
  return out;
}

TEST(QuantizeTest, DiffusionMatchesThePlainFormulation) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  for (uint32_t width : {1u, 2u, 5u, 64u}) {
    std::vector<Rgb8> palette(7);
    for (auto& c : palette) c = {uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
    Image img(width, 23);
    for (size_t i = 0; i < img.bgra.size() / 4; ++i)
      img.put(i, uint8_t(byte(rng)), uint8_t(i * 3), uint8_t(byte(rng) / 2 + 60), byte(rng) < 20 ? 0 : 255);
    for (Method method : {Method::FloydSteinberg, Method::SierraLite, Method::Atkinson}) {
      for (float strength : {1.0f, 0.37f}) {
        for (bool withSlot : {false, true}) {
          PaletteSet set(palette, true, 0);
          QuantizeOptions options = opts(method, strength);
          if (withSlot) options.transparentIndex = 7;
          EXPECT_EQ(run(img, set, options),
                    plainDiffusion(img, set, method, strength, options.transparentIndex))
              << width << " " << int(method) << " " << strength << " " << withSlot;
        }
      }
    }
  }
}

TEST(BlueNoiseTest, EveryValueOccursSixteenTimesAndLowFrequenciesAreWeak) {
  std::map<int, int> counts;
  for (const auto& row : kBlueNoise)
    for (uint8_t v : row) ++counts[v];
  ASSERT_EQ(counts.size(), 256u);
  for (auto [value, count] : counts) EXPECT_EQ(count, 16) << value;
  // Means of 8 x 8 blocks hardly vary (white noise: a deviation of about 9.2).
  double sum2 = 0;
  for (int by = 0; by < 8; ++by) {
    for (int bx = 0; bx < 8; ++bx) {
      double mean = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) mean += kBlueNoise[by * 8 + y][bx * 8 + x];
      mean /= 64;
      sum2 += (mean - 127.5) * (mean - 127.5);
    }
  }
  EXPECT_LT(std::sqrt(sum2 / 64), 4.0);
}

}  // namespace
}  // namespace zt::dither
