// PreviewFrameCache: which kept frame answers a time for certain, and which go when it is full.
#include <gtest/gtest.h>

#include <limits>

#include "Media/PixelBuffer.h"
#include "Playback/PreviewFrameCache.h"

namespace zoetra {
namespace {

// Every buffer of 4 × 4 pixels takes 64 bytes.
constexpr size_t kFrameBytes = 64;

std::shared_ptr<const PixelBuffer> frame() { return PixelBuffer::make(4, 4); }

TEST(PreviewFrameCacheTest, OnlyAFrameWhoseSuccessorIsKnownAnswersForCertain) {
  PreviewFrameCache cache(10 * kFrameBytes);
  cache.add(100, frame(), 100);
  cache.add(200, frame(), 100);
  EXPECT_EQ(cache.exact(150), nullptr) << "nothing says no frame starts between 100 and 150";
  cache.setNext(100, 200);
  cache.setNext(200, std::numeric_limits<int64_t>::max());  // the last frame of the movie
  cache.setNext(300, 400);                                  // not kept: nothing
  struct Case {
    int64_t time;
    int64_t frame;  // -1: not known
  };
  for (const Case& c : {Case{99, -1}, {100, 100}, {199, 100}, {200, 200}, {1'000'000, 200}}) {
    const PreviewFrameCache::Entry* found = cache.exact(c.time);
    EXPECT_EQ(found ? found->time : -1, c.frame) << c.time;
  }
  ASSERT_NE(cache.latestAtOrBefore(150), nullptr);
  EXPECT_EQ(cache.latestAtOrBefore(150)->time, 100);
  EXPECT_EQ(cache.latestAtOrBefore(99), nullptr);
}

TEST(PreviewFrameCacheTest, AFullCacheDropsTheFramesFarthestFromThePlayhead) {
  PreviewFrameCache cache(3 * kFrameBytes);
  for (const int64_t time : {100, 200, 300}) cache.add(time, frame(), 200);
  cache.add(400, frame(), 250);  // 100 and 400 are as far: the earlier one goes
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 3 * kFrameBytes);
  EXPECT_EQ(cache.latestAtOrBefore(150), nullptr);
  cache.add(0, frame(), 400);  // the frame just added stays, even as the farthest
  EXPECT_EQ(cache.latestAtOrBefore(50)->time, 0);
  EXPECT_EQ(cache.latestAtOrBefore(250)->time, 0) << "200 was the farthest from 400 but for 0";
  EXPECT_EQ(cache.latestAtOrBefore(350)->time, 300);
  // Replacing a frame of the same time does not count it twice.
  cache.add(300, frame(), 300);
  EXPECT_EQ(cache.bytes(), 3 * kFrameBytes);
}

}  // namespace
}  // namespace zoetra
