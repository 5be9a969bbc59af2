// Written files decode (with ffmpeg) to the pixels that were pushed, within each dither's reach.
#include <gtest/gtest.h>

#include <cmath>

#include "encode_test_util.h"

using namespace zt::test;

namespace {

// Pushes generated scenes through an encoder, writes a GIF into a temporary folder, decodes it
// with ffmpeg and compares the result with the source frames. Scenes of few colours must come back
// exactly, smooth ones only within a tolerance on block averages, and the last test looks at alpha
// and at the file's block structure instead. Sources are BGRA and decoded frames RGBA, so the
// comparisons swap red and blue. Both scene dimensions are multiples of 4, which the block
// averages rely on.
constexpr uint32_t kSceneW = 48, kSceneH = 32;

// Frame f of a moving scene: a smooth gradient background and a solid square that moves.
std::vector<uint8_t> scene(uint32_t f, bool smooth) {
  std::vector<uint8_t> px;
  for (uint32_t y = 0; y < kSceneH; ++y)
    for (uint32_t x = 0; x < kSceneW; ++x) {
      // The square is 10 wide and 12 high and moves 3 pixels right per frame: columns 4 to 13 in
      // frame 0, 19 to 28 in frame 5.
      bool square = x >= 4 + 3 * f && x < 14 + 3 * f && y >= 8 && y < 20;
      if (square) {
        putPixel(px, 250, 200, 10);
      } else if (smooth) {
        // No channel wraps at this size: red reaches 47 * 5 = 235, green 31 * 7 = 217, and blue
        // stays between 97 and 175.
        putPixel(px, static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 7),
                 static_cast<uint8_t>(128 + x - y));
      } else {
        // Integer division gives four steps each for red and blue (0, 64, 128, 192), so 16
        // background colours, 17 with the square.
        putPixel(px, static_cast<uint8_t>(x / 12 * 64), 40, static_cast<uint8_t>(y / 8 * 64));
      }
    }
  return px;
}

// Mean absolute difference per channel between a pushed BGRA frame and a decoded RGBA frame.
double meanError(const std::vector<uint8_t>& bgra, const std::vector<uint8_t>& rgba) {
  double sum = 0;
  // The bytes are promoted to int before subtracting, so differences can go negative. Alpha is
  // left out, which is why the divisor counts three channels per pixel.
  for (size_t i = 0; i < bgra.size(); i += 4)
    sum += std::abs(bgra[i + 2] - rgba[i]) + std::abs(bgra[i + 1] - rgba[i + 1]) +
           std::abs(bgra[i] - rgba[i + 2]);
  return sum / (bgra.size() / 4 * 3);
}

// Mean absolute difference per channel of 4 x 4 block averages: what the eye sees of a dither,
// which trades per-pixel error for the right local mean.
double blockError(const std::vector<uint8_t>& bgra, const std::vector<uint8_t>& rgba) {
  double sum = 0;
  int blocks = 0;
  for (uint32_t by = 0; by < kSceneH; by += 4)
    for (uint32_t bx = 0; bx < kSceneW; bx += 4, ++blocks)
      for (int c = 0; c < 3; ++c) {
        // The sums are taken before the absolute difference, so errors of opposite sign cancel. A
        // flat 110 shown half as 102 and half as 119 averages 110.5: a block error of 0.5, against
        // 8.5 per pixel.
        double a = 0, b = 0;
        for (uint32_t y = by; y < by + 4; ++y)
          for (uint32_t x = bx; x < bx + 4; ++x) {
            size_t i = (y * kSceneW + x) * 4;
            a += bgra[i + 2 - c];
            b += rgba[i + c];
          }
        sum += std::abs(a - b) / 16;
      }
  return sum / (blocks * 3);
}

}  // namespace

TEST(Decode, FewColoursComeBackExactlyInEveryModeAndWithDifferencing) {
  struct Case {
    const char* what;
    uint32_t palette_mode, optimize, dither, lossy, temporal;
  } cases[] = {
      {"global", 0, 0, 0, 0, 0},
      {"global, optimize", 0, 1, 0, 0, 0},
      {"per frame, optimize", 1, 1, 0, 0, 0},
      {"auto, optimize", 2, 1, 0, 0, 0},
      // Dithers have nothing to spread when every colour is in the palette.
      {"Floyd-Steinberg, optimize", 0, 1, 3, 0, 0},
      {"temporal", 0, 1, 0, 0, 8},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The 64 colours allowed exceed the 17 in the scene, so quantizing need not lose anything.
    ZtEncodeSettings s = settings(kSceneW, kSceneH, 64);
    s.palette_mode = c.palette_mode;
    s.optimize = c.optimize;
    s.dither = c.dither;
    s.lossy = c.lossy;
    s.temporal = c.temporal;
    // Declared after the folder, so the handle is freed before the folder is deleted.
    Encoder enc(s);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t f = 0; f < 6; ++f) {
      frames.push_back(scene(f, false));
      enc.push(frames.back(), kSceneW);
    }
    std::string path = dir.file("few.gif");
    ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0) << c.what;
    auto decoded = ffmpegFrames(path, kSceneW, kSceneH);
    // The square moves in every frame, so no two neighbours are identical and differencing has
    // none to merge away.
    ASSERT_EQ(decoded.size(), frames.size()) << c.what;
    for (size_t f = 0; f < frames.size(); ++f)
      EXPECT_EQ(meanError(frames[f], decoded[f]), 0.0) << c.what << " frame " << f;
  }
}

TEST(Decode, DitheredAndLossyFramesStayCloseToTheSource) {
  struct Case {
    const char* what;
    uint32_t colors, dither, quantizer, enhanced, lossy;
    double tolerance;  // mean absolute error per channel of 4 x 4 block means, in 8-bit units
  } cases[] = {
      {"none", 32, 0, 1, 0, 0, 8},          {"ordered", 32, 1, 1, 0, 0, 7},
      {"blue noise", 32, 2, 1, 0, 0, 6.5},  {"Floyd-Steinberg", 32, 3, 0, 1, 0, 5},
      {"Sierra Lite", 32, 4, 1, 0, 0, 4.5}, {"Atkinson", 32, 5, 0, 0, 0, 5},
      {"lossy 200", 32, 3, 1, 0, 200, 6.5}, {"256 colours", 256, 3, 1, 1, 0, 1.2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ZtEncodeSettings s = settings(kSceneW, kSceneH, c.colors);
    s.dither = c.dither;
    s.quantizer = c.quantizer;
    s.enhanced = c.enhanced;
    s.lossy = c.lossy;
    s.optimize = 1;
    Encoder enc(s);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t f = 0; f < 4; ++f) {
      frames.push_back(scene(f, true));
      enc.push(frames.back(), kSceneW);
    }
    std::string path = dir.file("smooth.gif");
    ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0) << c.what;
    auto decoded = ffmpegFrames(path, kSceneW, kSceneH);
    ASSERT_EQ(decoded.size(), frames.size()) << c.what;
    // The pixel error is only printed for diagnosis; dithering raises it on purpose, so it has no
    // limit here.
    for (size_t f = 0; f < frames.size(); ++f)
      EXPECT_LT(blockError(frames[f], decoded[f]), c.tolerance)
          << c.what << " frame " << f << " pixel error " << meanError(frames[f], decoded[f]);
  }
}

TEST(Decode, TransparentPixelsStayTransparentAndFramesAreWrittenWhole) {
  TempDir dir;
  ZtEncodeSettings s = settings(kSceneW, kSceneH, 16);
  // Differencing is requested, yet the checks below expect full-size images with disposal 2. Each
  // frame is cleared before the next, so a cropped one would lose everything outside its
  // rectangle.
  s.optimize = 1;
  Encoder enc(s);
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t f = 0; f < 3; ++f) {
    std::vector<uint8_t> px = scene(f, false);
    // A hole that moves, and near-black pixels beside it that must not become holes.
    for (uint32_t y = 0; y < kSceneH; ++y)
      for (uint32_t x = 0; x < kSceneW; ++x) {
        uint8_t* p = &px[(y * kSceneW + x) * 4];
        // The hole covers columns 30 to 35 in frame 0 and shifts by one per frame. In frame 1
        // column 30 must turn opaque again while column 36 opens, and the hole never reaches the
        // dark column at 40.
        if (x >= 30 + f && x < 36 + f) p[3] = 0;
        if (x == 40) p[0] = p[1] = p[2] = 1;
      }
    frames.push_back(px);
    enc.push(px, kSceneW);
  }
  std::string path = dir.file("holes.gif");
  ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0);
  GifLayout g = walkGif(readFile(path));
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.images.size(), 3u);
  for (const GifImage& im : g.images) {
    EXPECT_EQ(im.disposal, 2);
    EXPECT_TRUE(im.has_transparent);
    EXPECT_EQ(im.width, kSceneW);
    EXPECT_EQ(im.height, kSceneH);
  }
  ZtEncodeStats stats;
  zt_encoder_stats(enc, &stats);
  EXPECT_EQ(stats.has_transparency, 1u);
  // ffmpeg composes the frames in sequence, so this also tests disposal: pixels left over from the
  // previous frame would fill the newly opened column.
  auto decoded = ffmpegFrames(path, kSceneW, kSceneH);
  ASSERT_EQ(decoded.size(), 3u);
  for (uint32_t f = 0; f < 3; ++f)
    for (uint32_t i = 0; i < kSceneW * kSceneH; ++i) {
      // Alpha is byte 3 in both layouts, so no channel swap is needed.
      bool hole = frames[f][i * 4 + 3] == 0;
      ASSERT_EQ(decoded[f][i * 4 + 3], hole ? 0 : 255) << "frame " << f << " pixel " << i;
    }
}
