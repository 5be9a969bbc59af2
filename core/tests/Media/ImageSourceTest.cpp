// The image probe on damaged and hostile headers: nothing, never a crash or a huge allocation.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <tuple>

#include "ImageFixtures.h"
#include "Media/FileBytes.h"
#include "Media/ImageSource.h"

namespace zoetra {
namespace {

TEST(ImageSourceTest, EveryTruncationOfAValidFileIsHandled) {
  // Cut at every length: each prefix either probes to a sane record or to nothing.
  const QByteArray files[] = {
      testing::apngBytes({{1, 10}, {2, 10}, {3, 10}}),
      testing::gifBytes({5, std::nullopt, 7}, true),
      testing::animatedWebpBytes({30, 40}),
      testing::jpegWithOrientation(testing::testPicture(16, 8, 1), 8),
  };
  for (const QByteArray& file : files) {
    for (qsizetype n = 0; n <= file.size(); ++n) {
      const auto probed = ImageSource::probe(QByteArrayView(file.constData(), n));
      if (!probed) continue;
      EXPECT_GT(probed->width, 0);
      EXPECT_GT(probed->height, 0);
      EXPECT_GE(probed->frameCount(), 1);
    }
  }
}

TEST(ImageSourceTest, AFileSavedOverWhileItIsReadKeepsTheBytesItHad) {
  // Another program saving over the picture empties it while a reader is still walking its bytes:
  // the reader goes on with the bytes the file had when the read began.
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("still.gif"));
  const QByteArray gif = testing::gifBytes({5, std::nullopt, 7}, true);
  QByteArray large;
  while (large.size() < 256 * 1024) large += gif;  // several pages, none touched before the cut
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(large), large.size());
  }
  const std::optional<QByteArray> read =
      readFileBytes(path, [&](QByteArrayView bytes) -> std::optional<QByteArray> {
        EXPECT_TRUE(QFile(path).resize(0));
        return bytes.toByteArray();
      });
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, large);
  EXPECT_FALSE(ImageSource::probeFile(path)) << "the emptied file now probes to nothing";
}

TEST(ImageSourceTest, HeadersThatClaimMoreThanTheyHold) {
  // An animation chunk declaring four billion frames with two present: two frames.
  const auto apng = ImageSource::probe(testing::apngBytes({{1, 10}, {1, 10}}, 0xffffffffu));
  ASSERT_TRUE(apng);
  EXPECT_EQ(apng->frameCount(), 2);
  // More frame chunks than declared: only the declared ones are frames, so one makes a still.
  const auto still = ImageSource::probe(testing::apngBytes({{1, 10}, {1, 10}}, 1));
  ASSERT_TRUE(still);
  EXPECT_EQ(still->frameCount(), 1);
  EXPECT_FALSE(still->frameDelays[0]);

  // A GIF whose logical screen is 0 x 0 takes its size from the frames.
  const auto zeroScreen = ImageSource::probe(testing::gifBytes({4}, false, 0, 0));
  ASSERT_TRUE(zeroScreen);
  EXPECT_EQ(zeroScreen->width, 2);
  EXPECT_EQ(zeroScreen->height, 2);
  // With one side given, only the other comes from the frames, and the decoded frame is that size.
  for (const auto& [screenWidth, screenHeight, expected] :
       {std::tuple{0, 3, QSize(2, 3)}, std::tuple{5, 0, QSize(5, 2)}}) {
    const QByteArray gif = testing::gifBytes({4}, false, screenWidth, screenHeight);
    const auto oneSide = ImageSource::probe(gif);
    ASSERT_TRUE(oneSide);
    EXPECT_EQ(QSize(oneSide->width, oneSide->height), expected);
    const auto frame = ImageSource::decodeFrame(gif, 0);
    ASSERT_TRUE(frame) << "read as damaged";
    EXPECT_EQ(frame->size(), expected);
  }

  // A PNG header of 0 x 0 or wider than PNG allows; a global colour table running past the end.
  QByteArray png = testing::pngBytes(testing::testPicture(4, 4, 1));
  for (const char* size : {"\0\0\0\0\0\0\0\4", "\x80\0\0\0\0\0\0\4"}) {
    QByteArray bad = png;
    bad.replace(16, 8, QByteArray(size, 8));
    EXPECT_FALSE(ImageSource::probe(bad));
  }
  EXPECT_FALSE(ImageSource::probe(QByteArray("GIF89a\2\0\2\0\xf7\0\0", 13)));
  EXPECT_FALSE(ImageSource::probe(QByteArray("RIFF\xff\xff\xff\x7fWEBPVP8X", 16)));
  EXPECT_FALSE(
      ImageSource::probe(QByteArray("\0\0\0\x18"
                                    "ftypheic\0\0\0\0mif1heic",
                                    24)));
}

}  // namespace
}  // namespace zoetra
