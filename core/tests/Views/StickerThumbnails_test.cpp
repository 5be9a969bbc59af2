// Tests of the sticker thumbnail cache: sizes, first frames and orientation of real files, WebP and
// HEIC read small, files that fail and are tried again, least-recently-used eviction, and many threads at
// once.
#include "Views/Overlays/StickerThumbnails.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "Media/ImageFixtures.h"

namespace zoetra {
namespace {

// The folder and everything in it is deleted when this object goes, so each test declares it
// before the cache and it outlives the cache. Writing a name a second time replaces the content
// under the same URL, which the retry test relies on.
struct Files {
  QTemporaryDir folder;
  QUrl write(const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a function that
    // gives back nothing.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  }
};

// Two frames: white, then black. The first frame's pixels are index 1 instead of index 0.
QByteArray whiteThenBlackGif() {
  QByteArray gif = testing::gifBytes({10, 10});
  // The length 6 has to be spelled out: both strings hold zero bytes, and without it the array
  // would end at the first one. Both are equally long, so nothing after them moves, and indexOf
  // finds the first occurrence, which leaves the second frame as it was.
  const QByteArray black("\x02\x03\x04\x00\x05\x00", 6);
  const QByteArray white("\x02\x03\x4c\x12\x05\x00", 6);
  gif.replace(gif.indexOf(black), black.size(), white);
  return gif;
}

// Left half red, right half blue.
QImage halves(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  // Blue goes everywhere first and red over the columns below width / 2, so for an odd width the
  // middle column stays blue.
  image.fill(Qt::blue);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

// Each channel may be off by up to 39, which leaves room for lossy encoding and scaling while red
// and blue stay far apart. Alpha is not compared here.
bool near(QColor actual, QColor expected) {
  return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
         std::abs(actual.blue() - expected.blue()) < 40;
}

TEST(StickerThumbnails, PicturesAreSmallUprightFirstFrames) {
  Files files;
  StickerThumbnails thumbnails;
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;
  };
  // The longer side comes down to 160 and the other follows: 4000 x 3000 gives 160 x 120, and 300
  // x 600 gives 80 x 160. A picture that already fits, such as 32 x 32, is not enlarged.
  const std::vector<Case> cases{
      {"large.png", testing::pngBytes(testing::testPicture(4000, 3000, 1)), {160, 120}},
      {"tall.png", testing::pngBytes(testing::testPicture(300, 600, 2)), {80, 160}},
      {"small.png", testing::pngBytes(testing::testPicture(32, 32, 3)), {32, 32}},
      {"first.gif", whiteThenBlackGif(), {2, 2}},
      // Stored 40 wide; the EXIF orientation 6 turns it a quarter clockwise.
      {"turned.jpg", testing::jpegWithOrientation(halves(40, 20), 6), {20, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QImage> image = thumbnails.thumbnail(files.write(c.name, c.bytes)).result();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), c.size);
  }
  // Dereferenced without a check: the loop above has already asked for this URL, and its ASSERT
  // ends the test if any picture is missing.
  const QImage first = *thumbnails.cached(QUrl::fromLocalFile(files.folder.filePath("first.gif")));
  EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::white));
  // The stored left column is the top row once upright.
  const QImage turned = *thumbnails.cached(QUrl::fromLocalFile(files.folder.filePath("turned.jpg")));
  // The upright picture is 20 x 40 with the seam at row 20, so rows 5 and 34 lie well inside each
  // half, away from colours blended by the JPEG.
  EXPECT_TRUE(near(turned.pixelColor(10, 5), Qt::red)) << turned.pixelColor(10, 5).name().toStdString();
  EXPECT_TRUE(near(turned.pixelColor(10, 34), Qt::blue)) << turned.pixelColor(10, 34).name().toStdString();
  // One entry per file: the lookups above added none.
  EXPECT_EQ(thumbnails.count(), cases.size());
}

QImage filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(StickerThumbnails, WebPIsDecodedAtTheThumbnailsSizeAndHeicFromItsStoredThumbnail) {
  Files files;
  StickerThumbnails thumbnails;
  struct Case {
    const char* name;
    // Empty where the picture could not be encoded; the loop then skips the case instead of
    // failing it.
    std::optional<QByteArray> bytes;
    QSize size;
    QColor left;  // a quarter in from the left, halfway down
    QColor right;
    int alpha;
  };
  // The multiplication and remainder run left to right: 4 * 67 is 268, already below 360, so the
  // hue is 268.
  const QColor half = QColor::fromHsv(4 * 67 % 360, 200, 200);
  // In the HEIC cases the main picture is red and the stored thumbnail blue, so the colour tells
  // which one was decoded. With 200 the thumbnail covers the 160 box and blue shows; with 64 it
  // does not, and red shows.
  const std::vector<Case> cases{
      {"halves.webp", testing::webpBytes(halves(800, 400)), {160, 80}, Qt::red, Qt::blue, 255},
      {"clear.webp",
       testing::webpBytes(testing::testPicture(640, 480, 4, true)),
       {160, 120},
       half,
       half,
       128},
      // Its first frame covers the canvas: the first frame's colour.
      {"first.webp",
       testing::animatedWebpBytes({100, 100}),
       {8, 8},
       QColor::fromHsv(0, 200, 200),
       QColor::fromHsv(0, 200, 200),
       255},
      // A stored thumbnail that fills the box is what shows; one too small is passed over.
      {"thumbnail.heic",
       testing::heicBytes(filled(640, 480, Qt::red), 1, filled(640, 480, Qt::blue), 200),
       {160, 120},
       Qt::blue,
       Qt::blue,
       255},
      {"small.heic",
       testing::heicBytes(filled(640, 480, Qt::red), 1, filled(640, 480, Qt::blue), 64),
       {160, 120},
       Qt::red,
       Qt::red,
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes) continue;  // no HEVC encoder here
    const std::optional<QImage> image = thumbnails.thumbnail(files.write(c.name, *c.bytes)).result();
    ASSERT_TRUE(image.has_value());
    // Fatal, because the sample points below are worked out from the expected size and could fall
    // outside a smaller picture. For 160 x 120 they are (40, 60) and (120, 60).
    ASSERT_EQ(image->size(), c.size);
    const QPoint left(c.size.width() / 4, c.size.height() / 2);
    const QPoint right(c.size.width() * 3 / 4, c.size.height() / 2);
    // Colours as drawn: premultiplied pixels read back unmultiplied.
    EXPECT_TRUE(near(image->pixelColor(left), c.left)) << image->pixelColor(left).name().toStdString();
    EXPECT_TRUE(near(image->pixelColor(right), c.right)) << image->pixelColor(right).name().toStdString();
    EXPECT_NEAR(image->pixelColor(left).alpha(), c.alpha, 2);
  }
}

// Failures must not be remembered: a bad file and a missing one both give an empty result and
// leave the count at 0, so the same URL is decoded afresh once its content is good.
TEST(StickerThumbnails, AFileWithoutAPictureIsTriedAgainNextTime) {
  Files files;
  StickerThumbnails thumbnails;
  const QUrl url = files.write("later.png", "not yet a picture");
  EXPECT_FALSE(thumbnails.thumbnail(url).result().has_value());
  EXPECT_FALSE(thumbnails.thumbnail(QUrl::fromLocalFile(files.folder.filePath("missing.png"))).result());
  EXPECT_EQ(thumbnails.count(), 0u);
  files.write("later.png", testing::pngBytes(testing::testPicture(8, 6, 4)));
  const std::optional<QImage> image = thumbnails.thumbnail(url).result();
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(8, 6));
}

TEST(StickerThumbnails, TheLeastRecentlyUsedEntryGoesFirstBeyondTheCapacity) {
  StickerThumbnails thumbnails;
  // Fatal, since every count and every evicted index below assumes a capacity of exactly 2000.
  ASSERT_EQ(thumbnails.capacity(), 2000u);
  const QImage picture = testing::testPicture(1, 1, 0);
  // No files exist at these paths and none are needed: store() is handed the picture directly.
  const auto url = [](int i) { return QUrl::fromLocalFile(QStringLiteral("/stickers/%1.png").arg(i)); };
  for (int i = 0; i < 2000; ++i) thumbnails.store(url(i), picture);
  EXPECT_EQ(thumbnails.count(), 2000u);
  thumbnails.store(url(2000), picture);
  EXPECT_EQ(thumbnails.count(), 2000u);
  EXPECT_FALSE(thumbnails.cached(url(0)));
  // A lookup is a use: the oldest untouched entry goes instead.
  EXPECT_TRUE(thumbnails.cached(url(1)));
  // Entry 0 is gone and entry 1 was just looked up, so entry 2 is now the oldest and makes room
  // for 2001.
  thumbnails.store(url(2001), picture);
  EXPECT_TRUE(thumbnails.cached(url(1)));
  EXPECT_FALSE(thumbnails.cached(url(2)));
  EXPECT_TRUE(thumbnails.cached(url(2001)));
  // Storing a URL again refreshes it without a second entry.
  thumbnails.store(url(3), picture);
  EXPECT_EQ(thumbnails.count(), 2000u);
  // Entry 3 was the most recently stored, so only the explicit eviction can remove it, taking the
  // count from 2000 to 1999.
  thumbnails.evict(url(3));
  EXPECT_FALSE(thumbnails.cached(url(3)));
  EXPECT_EQ(thumbnails.count(), 1999u);
}

TEST(StickerThumbnails, EightThreadsAskStoreAndEvictAtOnce) {
  Files files;
  // Room for 6 with 8 URLs in use, so entries keep being pushed out while other threads ask for
  // them.
  StickerThumbnails thumbnails(6);
  std::vector<QUrl> urls;
  for (int i = 0; i < 8; ++i)
    urls.push_back(
        files.write(QStringLiteral("s%1.png").arg(i), testing::pngBytes(testing::testPicture(200, 100, i))));
  std::vector<std::thread> threads;
  // One slot per thread, so the counts need no lock; they are read only after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Each thread starts on its own URL and steps through all eight: thread 3 in round 6 takes
        // (3 + 6) % 8 = 1. Odd rounds go through thumbnail(), even ones call load() directly.
        const QUrl& url = urls[std::size_t((t + round) % 8)];
        const std::optional<QImage> image =
            round % 2 ? thumbnails.thumbnail(url).result() : thumbnails.load(url);
        if (!image || image->size() != QSize(160, 80)) ++failures[std::size_t(t)];
        // Happens in rounds 4, 9, 14 and 19, always on the thread's own URL, which others may be
        // loading at that moment.
        if (round % 5 == 4) thumbnails.evict(urls[std::size_t(t)]);
        // The result is ignored, because whether the entry is present depends on timing; the
        // lookup is there to run alongside the stores and evictions.
        thumbnails.cached(urls[std::size_t((t + 3) % 8)]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
  // An upper bound only, since the last evictions may leave fewer than 6 entries.
  EXPECT_LE(thumbnails.count(), 6u);
}

}  // namespace
}  // namespace zoetra
