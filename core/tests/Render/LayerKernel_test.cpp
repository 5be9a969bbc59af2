// Tests of the layer kernel on small sheets: pixel centres, half-open edges, clipping, rotations,
// sampling, bad blocks and the row-band split.
#include "Render/LayerKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Render/BlendKernels.h"
#include "Render/RowBandPool.h"
#include "Render/SRGB.h"

namespace zoetra {
namespace {

Texture sheet(int width, int height) { return *Texture::make(width, height, PixelFormat::rgbaFloat); }

// A float source whose texel (x, y) has red = 1 + x + 10·y, so every read names its texel.
Texture numbered(int width, int height) {
  Texture t = sheet(width, height);
  for (int y = 0; y < height; ++y) {
    float* row = t.mutableFloatRow(y);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = static_cast<float>(1 + x + 10 * y);
      row[4 * x + 3] = 1.0f;
    }
  }
  return t;
}

Texture solid(float value) {
  Texture t = sheet(1, 1);
  float* p = t.mutableFloatRow(0);
  p[0] = p[1] = p[2] = p[3] = value;
  return t;
}

const float* pixel(const Texture& t, int x, int y) { return t.floatRow(y) + 4 * x; }

// The drawn pixels of a sheet as rows of 'x' (alpha above 0) and '.'.
std::vector<std::string> coverage(const Texture& t) {
  std::vector<std::string> rows;
  for (int y = 0; y < t.height(); ++y) {
    std::string row;
    for (int x = 0; x < t.width(); ++x) row += pixel(t, x, y)[3] > 0.0f ? 'x' : '.';
    rows.push_back(row);
  }
  return rows;
}

LayerBlock transform(float a, float b, float c, float d, float tx, float ty) {
  LayerBlock block;
  block.a = a, block.b = b, block.c = c, block.d = d, block.tx = tx, block.ty = ty;
  return block;
}

TEST(LayerKernelTest, PixelCentresInsideTheHalfOpenUnitSquareAreDrawn) {
  struct Case {
    const char* name;
    LayerBlock block;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {"whole sheet", LayerBlock::covering(4, 4), {"xxxx", "xxxx", "xxxx", "xxxx"}},
      {"centres on the far edge stay out",
       transform(2, 0, 0, 2, 0.5f, 0.5f),
       {"xx..", "xx..", "....", "...."}},
      {"a unit layer on a centre takes one pixel",
       transform(1, 0, 0, 1, 0.5f, 1.5f),
       {"....", "x...", "....", "...."}},
      {"between centres", transform(2, 0, 0, 2, 1, 1), {"....", ".xx.", ".xx.", "...."}},
      {"mirrored", transform(-2, 0, 0, 2, 3, 0), {".xx.", ".xx.", "....", "...."}},
      {"sheared", transform(2, 0, 2, 2, 0, 0), {"xx..", ".xx.", "....", "...."}},
      {"larger than the sheet", transform(100, 0, 0, 100, -50, -50), {"xxxx", "xxxx", "xxxx", "xxxx"}},
      {"off the sheet", transform(2, 0, 0, 2, 4, 0), {"....", "....", "....", "...."}},
  };
  for (const Case& c : cases) {
    const Texture target = sheet(4, 4);
    drawLayer(target, solid(1.0f), c.block, LayerDraw::composite, nullptr);
    EXPECT_EQ(coverage(target), c.drawn) << c.name;
  }
}

TEST(LayerKernelTest, ClipRectangleTestsPixelCentresMinInclusiveMaxExclusive) {
  struct Case {
    float clip[4];
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {{1.0f, 0.5f, 3.0f, 2.5f}, {".xx.", ".xx.", "....", "...."}},
      {{1.5f, 1.5f, 2.5f, 2.5f}, {"....", ".x..", "....", "...."}},
      {{1.5f, 1.5f, 1.5f, 4.0f}, {"....", "....", "....", "...."}},
  };
  for (const Case& c : cases) {
    for (LayerDraw mode : {LayerDraw::composite, LayerDraw::replace}) {
      const Texture target = sheet(4, 4);
      LayerBlock block = LayerBlock::covering(4, 4);
      std::copy(c.clip, c.clip + 4, block.clipRect);
      drawLayer(target, solid(1.0f), block, mode, nullptr);
      EXPECT_EQ(coverage(target), c.drawn)
          << c.clip[0] << "," << c.clip[1] << " mode " << static_cast<int>(mode);
    }
  }
}

TEST(LayerKernelTest, RotationsTurnTheStoredPictureUpright) {
  // Texel (sx, sy) of a stored picture is 1 + sx + 10·sy; the expected upright picture names, for
  // each target pixel, the stored texel it shows.
  struct Case {
    int rotation;
    int storedWidth, storedHeight;
    // target pixel (x, y) -> stored texel
    int (*storedX)(int x, int y, int w, int h);
    int (*storedY)(int x, int y, int w, int h);
  };
  const Case cases[] = {
      {0, 4, 4, [](int x, int, int, int) { return x; }, [](int, int y, int, int) { return y; }},
      // Turned by 90: the stored bottom-left texel lands top-left.
      {90, 4, 4, [](int, int y, int, int) { return y; }, [](int x, int, int, int h) { return h - 1 - x; }},
      {90, 2, 4, [](int, int y, int, int) { return y; }, [](int x, int, int, int h) { return h - 1 - x; }},
      {180, 4, 4, [](int x, int, int w, int) { return w - 1 - x; },
       [](int, int y, int, int h) { return h - 1 - y; }},
      {270, 4, 4, [](int, int y, int w, int) { return w - 1 - y; }, [](int x, int, int, int) { return x; }},
      {-90, 4, 4, [](int, int y, int w, int) { return w - 1 - y; }, [](int x, int, int, int) { return x; }},
      {450, 2, 4, [](int, int y, int, int) { return y; }, [](int x, int, int, int h) { return h - 1 - x; }},
  };
  for (const Case& c : cases) {
    const bool quarter = ((c.rotation % 180) + 180) % 180 != 0;
    const int uprightWidth = quarter ? c.storedHeight : c.storedWidth;
    const int uprightHeight = quarter ? c.storedWidth : c.storedHeight;
    const Texture target = sheet(uprightWidth, uprightHeight);
    LayerBlock block = LayerBlock::covering(uprightWidth, uprightHeight);
    block.setRotation(c.rotation);
    drawLayer(target, numbered(c.storedWidth, c.storedHeight), block, LayerDraw::composite, nullptr);
    for (int y = 0; y < uprightHeight; ++y) {
      for (int x = 0; x < uprightWidth; ++x) {
        const int sx = c.storedX(x, y, c.storedWidth, c.storedHeight);
        const int sy = c.storedY(x, y, c.storedWidth, c.storedHeight);
        EXPECT_EQ(pixel(target, x, y)[0], static_cast<float>(1 + sx + 10 * sy))
            << "rotation " << c.rotation << " at " << x << "," << y;
      }
    }
  }
}

TEST(LayerKernelTest, SourceRectangleBilinearSamplingAndClampedEdges) {
  // Two texels, 0 and 1, stretched over four pixels: centres fall a quarter texel apart, and the
  // outer ones clamp to the edge texels.
  Texture ramp = sheet(2, 1);
  ramp.mutableFloatRow(0)[4] = 1.0f;
  ramp.mutableFloatRow(0)[3] = ramp.mutableFloatRow(0)[7] = 1.0f;
  Texture target = sheet(4, 1);
  drawLayer(target, ramp, LayerBlock::covering(4, 1), LayerDraw::composite, nullptr);
  const float expected[] = {0.0f, 0.25f, 0.75f, 1.0f};
  for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(pixel(target, x, 0)[0], expected[x]) << x;

  // A 2x2 picture whose red is x + 2y stretched over 4x4, upright (rows read across) and turned by
  // 90 (rows read down the picture): both interpolate the same quarter steps, edges clamped.
  Texture square = sheet(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) square.mutableFloatRow(y)[4 * x] = static_cast<float>(x + 2 * y);
  const float step[] = {0.0f, 0.25f, 0.75f, 1.0f};
  for (int rotation : {0, 90}) {
    target = sheet(4, 4);
    LayerBlock stretched = LayerBlock::covering(4, 4);
    stretched.setRotation(rotation);
    drawLayer(target, square, stretched, LayerDraw::composite, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const float expected = rotation == 0 ? step[x] + 2 * step[y] : step[y] + 2 * step[3 - x];
        EXPECT_FLOAT_EQ(pixel(target, x, y)[0], expected) << rotation << " at " << x << "," << y;
      }
  }

  // The right half of a numbered 4x4 picture fills a 2x4 layer texel for texel.
  target = sheet(2, 4);
  LayerBlock block = LayerBlock::covering(2, 4);
  const float right[4] = {0.5f, 0.0f, 0.5f, 1.0f};
  std::copy(right, right + 4, block.sourceRect);
  drawLayer(target, numbered(4, 4), block, LayerDraw::composite, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel(target, x, y)[0], static_cast<float>(3 + x + 10 * y));
}

TEST(LayerKernelTest, EightBitSourcesAreReadPremultipliedAndScaledByOpacity) {
  // White at α 128 over transparent, at opacity ½: linear white at α 64/255.
  Texture source = *Texture::make(1, 1, PixelFormat::bgra8Srgb);
  std::fill(source.mutableRow(0), source.mutableRow(0) + 4, uint8_t{128});
  const Texture target = sheet(2, 2);
  LayerBlock block = LayerBlock::covering(2, 2);
  block.opacity = 0.5f;
  drawLayer(target, source, block, LayerDraw::composite, nullptr);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixel(target, 1, 1)[c], 64.0 / 255.0, 1e-6) << c;
}

TEST(LayerKernelTest, ReplaceWritesTheLayerWithoutBlending) {
  const Texture target = sheet(4, 1);
  const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  for (int x = 0; x < 4; ++x) std::copy(grey, grey + 4, target.mutableFloatRow(0) + 4 * x);
  // A half-transparent layer over pixels 1 and 2, clipped to pixel 1.
  LayerBlock block = transform(2, 0, 0, 1, 1, 0);
  block.opacity = 0.5f;
  block.blend = snapshot::code(snapshot::Blend::multiply);
  const float clip[4] = {0, 0, 2, 1};
  std::copy(clip, clip + 4, block.clipRect);
  drawLayer(target, solid(1.0f), block, LayerDraw::replace, nullptr);
  EXPECT_EQ(pixel(target, 0, 0)[0], 0.2f);  // outside the layer: untouched
  EXPECT_EQ(pixel(target, 1, 0)[3], 0.5f);  // the layer, not blended
  EXPECT_EQ(pixel(target, 1, 0)[0], 0.5f);
  EXPECT_EQ(pixel(target, 2, 0)[3], 0.0f);  // inside the layer, outside the clip: cleared
  EXPECT_EQ(pixel(target, 3, 0)[0], 0.2f);
}

TEST(LayerKernelTest, BadBlocksDrawNothing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<std::pair<const char*, LayerBlock>> cases;
  const auto add = [&cases](const char* name, auto change) {
    LayerBlock block = LayerBlock::covering(4, 4);
    change(block);
    cases.emplace_back(name, block);
  };
  add("NaN scale", [&](LayerBlock& b) { b.a = kNaN; });
  add("infinite translation", [&](LayerBlock& b) { b.ty = kInf; });
  add("NaN source rectangle", [&](LayerBlock& b) { b.sourceRect[2] = kNaN; });
  add("infinite texture matrix", [&](LayerBlock& b) { b.textureMatrix[1] = -kInf; });
  add("NaN texture offset", [&](LayerBlock& b) { b.textureOffset[0] = kNaN; });
  add("NaN opacity", [&](LayerBlock& b) { b.opacity = kNaN; });
  add("infinite clip", [&](LayerBlock& b) { b.clipRect[2] = kInf; });
  add("no inverse", [&](LayerBlock& b) { b.a = b.b = 2, b.c = b.d = 4; });
  add("zero height", [&](LayerBlock& b) { b.d = 0; });
  add("opacity 0", [&](LayerBlock& b) { b.opacity = 0; });
  for (const auto& [name, block] : cases) {
    const Texture target = sheet(4, 4);
    drawLayer(target, solid(1.0f), block, LayerDraw::composite, nullptr);
    EXPECT_EQ(coverage(target), (std::vector<std::string>{"....", "....", "....", "...."})) << name;
  }
  // Huge finite values are no trouble either.
  const Texture target = sheet(4, 4);
  drawLayer(target, solid(1.0f), transform(3e38f, 0, 0, 3e38f, -1e38f, -1e38f), LayerDraw::composite,
            nullptr);
  EXPECT_EQ(coverage(target), (std::vector<std::string>{"xxxx", "xxxx", "xxxx", "xxxx"}));
  // Formats the kernel cannot read or draw on are left alone.
  const Texture coverageSource = *Texture::make(1, 1, PixelFormat::r8Coverage);
  drawLayer(target, coverageSource, LayerBlock::covering(4, 4), LayerDraw::replace, nullptr);
  EXPECT_EQ(pixel(target, 0, 0)[3], 1.0f);
}

TEST(LayerKernelTest, RowBandsDrawExactlyWhatOneThreadDraws) {
  // A rotated, translucent 8-bit layer with a blend mode, over a textured sheet, drawn with and
  // without the pool.
  constexpr int kSize = 97;
  Texture source = *Texture::make(40, 30, PixelFormat::bgra8Srgb);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = source.mutableRow(y) + 4 * x;
      const uint8_t alpha = static_cast<uint8_t>(128 + (x * 3 + y) % 128);
      p[0] = static_cast<uint8_t>(x * 5 % (alpha + 1)), p[1] = static_cast<uint8_t>(y * 7 % (alpha + 1));
      p[2] = alpha / 2, p[3] = alpha;
    }
  const auto draw = [&](RowBandPool* pool) {
    Texture target = sheet(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        float* p = target.mutableFloatRow(y) + 4 * x;
        p[0] = (x % 7) / 7.0f, p[1] = (y % 5) / 5.0f, p[2] = 0.3f, p[3] = 1.0f;
      }
    const float angle = 0.5f;
    LayerBlock block = transform(70 * std::cos(angle), 70 * std::sin(angle), -50 * std::sin(angle),
                                 50 * std::cos(angle), 30, 5);
    block.opacity = 0.8f;
    block.blend = snapshot::code(snapshot::Blend::overlay);
    block.setRotation(90);
    drawLayer(target, source, block, LayerDraw::composite, pool);
    return target;
  };
  const Texture alone = draw(nullptr);
  RowBandPool pool(3);
  const Texture banded = draw(&pool);
  int changed = 0;
  for (int y = 0; y < kSize; ++y) {
    ASSERT_EQ(std::memcmp(alone.row(y), banded.row(y), kSize * 16), 0) << "row " << y;
    for (int x = 0; x < kSize; ++x) changed += pixel(alone, x, y)[2] != 0.3f;
  }
  EXPECT_GT(changed, 2000);
}

}  // namespace
}  // namespace zoetra
