// Files written by our own encoder read back frame for frame, pixel for pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "zoetra_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace zt::gif::testing;

constexpr uint32_t kWidth = 48, kHeight = 32;

// Frames of at most 27 colours, each channel 0, 128 or 255: every colour falls in a histogram
// bin of its own, so a 64-colour palette holds them exactly and no pixel may change.
std::vector<Pixel> frameRgba(uint32_t n) {
  static constexpr uint8_t kLevels[] = {0, 128, 255};
  std::vector<Pixel> rgba(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Tiles of 6 x 4 pixels get a number from 0 to 26, whose base-3 digits pick the three
      // channel levels. Inside the rectangle x 12-29, y 0-19 the number moves on by 5 per frame,
      // and outside it nothing changes. For n = 1 at (12, 0) it is 2 + 0 + 5 = 7, which gives red
      // 128, green 255, blue 0.
      uint32_t cell = (x / 6 + y / 4 * 3 + (x >= 12 && x < 30 && y < 20 ? n * 5 : 0)) % 27;
      rgba[y * kWidth + x] = {kLevels[cell % 3], kLevels[cell / 3 % 3], kLevels[cell / 9], 255};
    }
  return rgba;
}

// The encoder is fed BGRA while the decoder returns RGBA, so red and blue swap here and the
// results can be compared with frameRgba directly.
std::vector<uint8_t> toBgra(const std::vector<Pixel>& rgba) {
  std::vector<uint8_t> bgra;
  for (const Pixel& p : rgba) bgra.insert(bgra.end(), {p[2], p[1], p[0], p[3]});
  return bgra;
}

TEST(GifEncoderRoundTrip, DecodesEveryFrameAsPushed) {
  // The delays all differ, so one attached to the wrong frame shows; their sum is the 17 expected
  // below.
  const uint16_t delays[] = {3, 5, 7, 2};
  // Both settings must give the same pixels, so the expectations do not depend on the flag.
  for (uint32_t optimize : {0u, 1u}) {
    SCOPED_TRACE("optimize " + std::to_string(optimize));
    ZtEncodeSettings settings{};
    settings.width = kWidth;
    settings.height = kHeight;
    settings.colors = 64;
    settings.loop_count = 0;
    settings.optimize = optimize;
    ZtEncoder* encoder = nullptr;
    ASSERT_EQ(zt_encoder_new(&settings, &encoder), 0);
    for (uint32_t n = 0; n < 4; ++n)
      ASSERT_EQ(zt_encoder_push(encoder, toBgra(frameRgba(n)).data(), kWidth * 4, delays[n]), 0);
    const fs::path path =
        fs::path(::testing::TempDir()) / ("zt_round_trip_" + std::to_string(optimize) + ".gif");
    const int32_t finished = zt_encoder_finish(encoder, path.c_str(), nullptr, nullptr);
    // The encoder is freed before the result is asserted, because a failed ASSERT leaves the test
    // at once.
    zt_encoder_free(encoder);
    ASSERT_EQ(finished, 0);

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The bytes are already in memory, so the file can go before the checks that may end the test
    // early.
    fs::remove(path);
    DecoderPtr d = openGif(file);
    ASSERT_TRUE(d);
    const ZtGifInfo info = infoOf(d.get());
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    ASSERT_EQ(info.frame_count, 4u);
    EXPECT_EQ(info.loop_count, 0);
    EXPECT_EQ(info.total_duration_cs, 17u);
    for (uint32_t n = 0; n < 4; ++n) {
      uint16_t delay = 0;
      // A failed decode returns an empty canvas, which also differs from the expected frame.
      EXPECT_EQ(frameOf(d.get(), n, &delay), frameRgba(n)) << "frame " << n;
      EXPECT_EQ(delay, delays[n]);
    }
  }
}

}  // namespace
