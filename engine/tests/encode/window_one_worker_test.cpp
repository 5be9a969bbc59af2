// Windows of compression with a pool of one worker (its own process: the pool is process-wide).
#include <gtest/gtest.h>

#include <array>

#include "base/worker_pool.h"
#include "encode_test_util.h"

using namespace zt::test;

namespace {

const bool kPreset = (zt::base::setPresetWorkerCount(1), true);

void record(void* calls, uint32_t stage, uint32_t done, uint32_t total) {
  static_cast<std::vector<std::array<uint32_t, 3>>*>(calls)->push_back({stage, done, total});
}

}  // namespace

TEST(WindowOneWorker, TwoJobsPerWindowWrittenAfterEveryOtherFrame) {
  ASSERT_TRUE(kPreset);
  TempDir dir;
  const uint32_t w = 8, h = 8;
  ZtEncodeSettings s = settings(w, h, 32);  // room for all 20 colours
  Encoder enc(s);
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t f = 0; f < 10; ++f) {
    std::vector<uint8_t> px;
    for (uint32_t i = 0; i < w * h; ++i)
      putPixel(px, static_cast<uint8_t>(f * 25), static_cast<uint8_t>(i % 2 * 200), 0);
    frames.push_back(px);
    enc.push(px, w);
  }
  std::vector<std::array<uint32_t, 3>> calls;
  std::string path = dir.file("w.gif");
  ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), &record, &calls), 0);
  EXPECT_EQ(zt::base::poolThreads(), 1u);
  // Window of 2: after the 3rd, 5th, 7th and 9th frame two frames are written, the last two at the end.
  const std::vector<std::array<uint32_t, 3>> expected = {{0, 0, 10},  {1, 0, 1},  {2, 3, 10},
                                                         {2, 5, 10},  {2, 7, 10}, {2, 9, 10},
                                                         {2, 10, 10}, {3, 0, 1},  {4, 1, 1}};
  EXPECT_EQ(calls, expected);
  auto decoded = ffmpegFrames(path, w, h);
  ASSERT_EQ(decoded.size(), 10u);
  for (uint32_t f = 0; f < 10; ++f)
    for (uint32_t i = 0; i < w * h; ++i) ASSERT_EQ(decoded[f][i * 4], frames[f][i * 4 + 2]) << f << " " << i;
}
