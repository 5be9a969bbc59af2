// Tests of the image texture cache: frame choice, keys, the byte budget, open GIF decoders, retries
// after failures and requests from several threads.
#include "Render/ImageTextures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "ImageFixtures.h"

namespace zoetra {
namespace {

constexpr int64_t kFlicksPerSecond = 705'600'000;

TEST(ImageTexturesTest, FrameIndexLoopsBothWaysAndBoundariesBelongToTheLaterFrame) {
  const std::vector<int> delays{10, 20, 30};
  struct Case {
    int64_t time;
    int frame;
  };
  const Case cases[] = {
      {0, 0},
      {69'854'400, 0},  // 0.099 s: 9 cs
      {kFlicksPerSecond / 10, 1},
      {kFlicksPerSecond * 3 / 10, 2},
      {kFlicksPerSecond * 6 / 10, 0},
      {-kFlicksPerSecond / 20, 2},   // −5 cs wraps to 55 cs
      {-kFlicksPerSecond / 200, 0},  // −0.5 cs truncates toward zero
      // The ends of the range do not overflow: 1,307,167,238,783 cs is 23 cs into the loop.
      {INT64_MAX, 1},
      {INT64_MIN, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageTextures::frameIndex(delays, c.time), c.frame) << c.time;

  for (const std::vector<int>& none : {std::vector<int>{}, {0, 0}, {-5, 5}})
    for (int64_t time : {int64_t{0}, kFlicksPerSecond, -kFlicksPerSecond, INT64_MIN})
      EXPECT_EQ(ImageTextures::frameIndex(none, time), 0);
  // A zero-length frame is never shown.
  EXPECT_EQ(ImageTextures::frameIndex({10, 0, 10}, kFlicksPerSecond / 10), 2);
}

class ImageTexturesFiles : public ::testing::Test {
 protected:
  QUrl write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  }
  QUrl still(const QString& name, int side, int seed) {
    return write(name, testing::pngBytes(testing::testPicture(side, side, seed)));
  }

  QTemporaryDir dir;
};

TEST_F(ImageTexturesFiles, KeysAreFileAndFrameAndAStillIsFrameZeroAtAnyTime) {
  ImageTextures textures;
  const QUrl png = still("still.png", 4, 1);
  const auto first = textures.texture(png, {}, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->format(), PixelFormat::bgra8Srgb);
  EXPECT_EQ(first->width(), 4);
  // The same pixels at any time: decoded once.
  for (int64_t time : {kFlicksPerSecond, -3 * kFlicksPerSecond, INT64_MAX})
    EXPECT_TRUE(textures.texture(png, {}, time)->sharesPixelsWith(*first));
  EXPECT_EQ(textures.count(), 1u);
  EXPECT_EQ(textures.totalBytes(), 64);

  // An animated PNG: frame by time, each decoded once.
  std::vector<testing::ApngPicture> frames;
  for (int i = 0; i < 4; ++i) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(QColor(40 * i, 0, 0));
    frames.push_back({picture});
  }
  const QUrl apng = write("anim.png", testing::apngFromPictures(4, 4, frames));
  const std::vector<int> delays{10, 10, 10, 10};
  const auto third = textures.texture(apng, delays, kFlicksPerSecond * 25 / 100);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->row(0)[2], 80);
  EXPECT_TRUE(textures.texture(apng, delays, kFlicksPerSecond * 29 / 100)->sharesPixelsWith(*third));
  EXPECT_FALSE(textures.texture(apng, delays, kFlicksPerSecond * 30 / 100)->sharesPixelsWith(*third));
}

TEST_F(ImageTexturesFiles, TheLeastRecentlyRequestedLeaveFirstAndAnOversizedImageIsNotKept) {
  ImageTextures textures(3 * 64);  // three 4 × 4 pictures
  const QUrl a = still("a.png", 4, 1), b = still("b.png", 4, 2), c = still("c.png", 4, 3),
             d = still("d.png", 4, 4);
  const auto ta = textures.texture(a, {}, 0), tb = textures.texture(b, {}, 0),
             tc = textures.texture(c, {}, 0);
  ASSERT_TRUE(ta && tb && tc);
  textures.texture(a, {}, 0);  // a is now more recent than b
  ASSERT_TRUE(textures.texture(d, {}, 0));
  EXPECT_EQ(textures.count(), 3u);
  EXPECT_EQ(textures.totalBytes(), 3 * 64);
  EXPECT_TRUE(textures.texture(a, {}, 0)->sharesPixelsWith(*ta));
  EXPECT_TRUE(textures.texture(c, {}, 0)->sharesPixelsWith(*tc));
  EXPECT_FALSE(textures.texture(b, {}, 0)->sharesPixelsWith(*tb));  // b had left; d leaves now

  // Larger than the whole budget: handed back, everything else evicted before it, itself not kept.
  const QUrl big = still("big.png", 8, 5);
  const auto large = textures.texture(big, {}, 0);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width(), 8);
  EXPECT_EQ(textures.count(), 0u);
  EXPECT_EQ(textures.totalBytes(), 0);
  EXPECT_FALSE(textures.texture(big, {}, 0)->sharesPixelsWith(*large));
}

TEST_F(ImageTexturesFiles, FailuresAreNotRememberedAndTheNextRequestTriesAgain) {
  ImageTextures textures;
  const QUrl later = QUrl::fromLocalFile(dir.filePath(QStringLiteral("later.png")));
  EXPECT_FALSE(textures.texture(later, {}, 0));
  const QUrl empty = write("empty.gif", {});
  EXPECT_FALSE(textures.texture(empty, {5, 5}, 0));
  const QByteArray png = testing::pngBytes(testing::testPicture(4, 4, 1));
  EXPECT_FALSE(textures.texture(write("cut.png", png.left(png.size() / 2)), {}, 0));
  EXPECT_FALSE(textures.texture(write("text.png", "not a picture"), {}, 0));
  EXPECT_EQ(textures.count(), 0u);
  EXPECT_EQ(textures.openGifCount(), 0u);

  write("later.png", png);
  EXPECT_TRUE(textures.texture(later, {}, 0));
  write("empty.gif", testing::gifBytes({5, 5}));
  EXPECT_TRUE(textures.texture(empty, {5, 5}, 0));
}

TEST_F(ImageTexturesFiles, AtMostThirtyTwoGifDecodersStayOpenLeastRecentlyUsedClosingFirst) {
  ImageTextures textures;
  std::vector<QUrl> gifs;
  for (int i = 0; i < 33; ++i)
    gifs.push_back(write(QStringLiteral("%1.GIF").arg(i), testing::gifBytes({5, 5, 5})));
  for (const QUrl& gif : gifs) ASSERT_TRUE(textures.texture(gif, {5, 5, 5}, 0));
  EXPECT_EQ(textures.openGifCount(), 32u);
  EXPECT_FALSE(textures.hasOpenGif(gifs[0]));
  EXPECT_TRUE(textures.hasOpenGif(gifs[1]));

  // The closed one opens again for its next frame; now the second is the oldest and closes.
  const auto frame = textures.texture(gifs[0], {5, 5, 5}, kFlicksPerSecond / 10);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width(), 2);
  EXPECT_EQ(frame->row(0)[3], 255);
  EXPECT_TRUE(textures.hasOpenGif(gifs[0]));
  EXPECT_FALSE(textures.hasOpenGif(gifs[1]));
  EXPECT_EQ(textures.openGifCount(), 32u);

  // A still GIF is no animation: no engine decoder is opened for it.
  const QUrl still = write("still.gif", testing::gifBytes({std::nullopt}));
  EXPECT_TRUE(textures.texture(still, {}, 0));
  EXPECT_FALSE(textures.hasOpenGif(still));
}

TEST_F(ImageTexturesFiles, RequestsFromFourThreadsAtOnce) {
  // A budget of three pictures for six files and two GIF frames: hits, misses and evictions
  // interleave, and every answer is the picture asked for.
  ImageTextures textures(3 * 64);
  std::vector<QUrl> stills;
  for (int i = 0; i < 6; ++i) stills.push_back(still(QStringLiteral("%1.png").arg(i), 4, i));
  const QUrl gif = write("anim.gif", testing::gifBytes({5, 5}));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const size_t which = size_t(t + i) % stills.size();
        const auto texture = textures.texture(stills[which], {}, 0);
        const QRgb expected = testing::testPicture(4, 4, int(which)).pixel(0, 0);
        if (!texture || texture->row(1)[2] != qRed(expected) || texture->row(1)[0] != qBlue(expected))
          ++wrong;
        const auto frame = textures.texture(gif, {5, 5}, (i % 2) * kFlicksPerSecond / 20);
        if (!frame || frame->width() != 2) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(textures.totalBytes(), 3 * 64);
}

}  // namespace
}  // namespace zoetra
