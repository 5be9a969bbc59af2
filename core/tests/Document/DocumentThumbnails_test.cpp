// Tests of still and media-bin pictures: one decode per asset, failures not retried, first frames
// of GIFs, photographs turned upright within 160 pixels, and the bin picture of a video's strip.
// Writes a sheet of the pictures to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <atomic>

#include "EditTestKit.h"
#include "Media/ImageFixtures.h"
#include "Media/ImageSource.h"
#include "Media/ThumbnailCache.h"
#include "Support/FixtureMovies.h"

namespace zoetra {
namespace {

using testing::run;
using testing::waitUntil;

QString write(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  QFile file(folder.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return file.fileName();
}

// A picture whose top left quarter is red and the rest blue: which way up it is shows at a glance.
QImage marked(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, w / 2, h / 2, Qt::red);
  return image;
}

// The stored pixels of `upright` for EXIF orientation 6: turned a quarter counter-clockwise.
QImage storedForOrientation6(const QImage& upright) { return upright.transformed(QTransform().rotate(-90)); }

bool redAtTopLeft(const QImage& image) {
  const QColor corner = image.pixelColor(2, 2), far = image.pixelColor(image.width() - 3, image.height() - 3);
  return corner.red() > 180 && corner.blue() < 80 && far.blue() > 180 && far.red() < 80;
}

// Lets every decode on the pictures' pool end and the model take in what they gave.
void settle() {
  // Bounds only a hang, which ends the executable, naming it.
  if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  QCoreApplication::processEvents();
}

TEST(StillPictures, OneDecodePerAssetAndFailuresAreNotRetried) {
  testing::DocumentKit kit;
  std::atomic<int> decodes = 0;
  kit.decodeStill = [&decodes](const QUrl& url) {
    ++decodes;
    return DocumentWindowModel::decodeStillThumbnail(url);
  };
  auto model = kit.model();
  QTemporaryDir folder;
  const QUrl good =
      QUrl::fromLocalFile(write(folder, "a.png", testing::pngBytes(testing::testPicture(400, 200, 1))));
  const QUrl bad = QUrl::fromLocalFile(write(folder, "b.png", "not a picture"));

  // Asked twice before the first decode ends.
  EXPECT_EQ(model->stillThumbnail("a1", good), std::nullopt);
  model->requestStillThumbnail("a1", good);
  model->requestStillThumbnail("a2", bad);
  waitUntil([&] { return model->stillThumbs().contains("a1"); });
  settle();
  EXPECT_EQ(decodes, 2);

  // Asked again after the picture arrived and after the failure, even with another file.
  model->requestStillThumbnail("a1", good);
  model->requestStillThumbnail("a2", bad);
  model->requestStillThumbnail("a2", good);
  ASSERT_TRUE(model->stillThumbnail("a1", bad).has_value());
  EXPECT_EQ(model->stillThumbnail("a1", bad)->size(), QSize(160, 80));
  settle();
  EXPECT_EQ(decodes, 2);
  EXPECT_FALSE(model->stillThumbs().contains("a2"));
  EXPECT_EQ(model->stillThumbsRequested(), (std::set<QString>{"a1", "a2"}));
}

TEST(StillPictures, FirstFramesUprightWithinTheSide) {
  QTemporaryDir folder;
  const QImage upright = marked(320, 480);
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;
  };
  std::vector<Case> cases = {
      {"photo.jpg", testing::jpegWithOrientation(storedForOrientation6(upright), 6), QSize(106, 160)},
      {"big.png", testing::pngBytes(marked(1600, 1200)), QSize(160, 120)},
      {"small.png", testing::pngBytes(marked(40, 30)), QSize(40, 30)},
  };
  if (const std::optional<QByteArray> heic = testing::heicBytes(storedForOrientation6(upright), 6)) {
    cases.push_back({"photo.heic", *heic, QSize(106, 160)});
  }
  QImage sheet(200 * static_cast<int>(cases.size() + 1), 200, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int column = 0;
  for (const Case& c : cases) {
    const std::optional<QImage> picture =
        DocumentWindowModel::decodeStillThumbnail(QUrl::fromLocalFile(write(folder, c.name, c.bytes)));
    ASSERT_TRUE(picture.has_value()) << c.name;
    EXPECT_EQ(picture->size(), c.size) << c.name;
    EXPECT_TRUE(redAtTopLeft(*picture)) << c.name;
    painter.drawImage(200 * column++ + 20, 20, *picture);
  }
  // A GIF's first frame: black, where its second frame is white.
  QByteArray loop = testing::gifBytes({10, 10});
  const QByteArray blackPixels("\x03\x04\x00\x05", 4), whitePixels("\x03\x4c\x12\x05", 4);
  loop.replace(loop.lastIndexOf(blackPixels), blackPixels.size(), whitePixels);
  const std::optional<QImage> second = ImageSource::decodeFrame(loop, 1);
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->pixelColor(0, 0), QColor(Qt::white));
  const std::optional<QImage> gif =
      DocumentWindowModel::decodeStillThumbnail(QUrl::fromLocalFile(write(folder, "loop.gif", loop)));
  ASSERT_TRUE(gif.has_value());
  EXPECT_EQ(gif->pixelColor(0, 0), QColor(Qt::black));
  painter.drawImage(QRect(200 * column + 20, 20, 80, 80), *gif);
  painter.end();
  ASSERT_TRUE(sheet.save(QDir(QStringLiteral(ZT_SHEET_DIR)).filePath("still-thumbnails-sheet.png")));

  EXPECT_EQ(DocumentWindowModel::decodeStillThumbnail(QUrl::fromLocalFile(folder.filePath("missing.png"))),
            std::nullopt);
}

TEST(BinPictures, AVideoShowsItsFirstStripFrameElseAnyFrame) {
  const QImage three(4, 4, QImage::Format_RGB32), zero(8, 8, QImage::Format_RGB32);
  EXPECT_EQ(DocumentWindowModel::stripPicture({}), std::nullopt);
  EXPECT_EQ(DocumentWindowModel::stripPicture({{3, three}})->size(), QSize(4, 4));
  EXPECT_EQ(DocumentWindowModel::stripPicture({{3, three}, {0, zero}})->size(), QSize(8, 8));

  // Adding media starts a strip for the video and a still for the image; the bin shows what
  // arrives.
  testing::EditDocument f(std::vector<testing::TrackRow>{{"t1", {}}});
  QTemporaryDir folder;
  const QString movie = folder.filePath("clip.mov");
  ASSERT_TRUE(
      QFile::copy(QString::fromStdString(
                      testing::fixtureMovie({.width = 64, .height = 36, .fps = 10, .frames = 20}).string()),
                  movie));
  const QString still = write(folder, "still.png", testing::pngBytes(marked(320, 240)));
  run(f.model->addMedia({QUrl::fromLocalFile(movie), QUrl::fromLocalFile(still)}, 0, std::nullopt, "drop"));
  ASSERT_EQ(f.model->media().size(), 2u);
  QString videoID, imageID;
  for (const auto& [id, asset] : f.model->media())
    (asset.kind == MediaAsset::Kind::video ? videoID : imageID) = id;
  const MediaAsset video = f.model->media().at(videoID), image = f.model->media().at(imageID);
  ASSERT_EQ(f.model->thumbnails().size(), 1u);
  ThumbnailCache* strip = f.model->thumbnails().at(videoID);
  EXPECT_EQ(f.model->stillThumbsRequested(), (std::set<QString>{imageID}));

  // Registering the video again keeps its strip.
  f.model->registerMedia(video, videoID);
  EXPECT_EQ(f.model->thumbnails().at(videoID), strip);

  waitUntil([&] { return strip->images().contains(0) && f.model->stillThumbs().contains(imageID); });
  EXPECT_EQ(f.model->binThumbnail(videoID, video)->size(), strip->images().value(0).size());
  ASSERT_TRUE(f.model->binThumbnail(imageID, image).has_value());
  EXPECT_EQ(f.model->binThumbnail(imageID, image)->size(), QSize(160, 120));
}

}  // namespace
}  // namespace zoetra
