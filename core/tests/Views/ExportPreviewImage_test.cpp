// The exported-file preview: what a load yields for each kind of file, and only the latest file's
// result shown. Files are written at test time.
#include "Views/ExportResultCard/ExportPreviewImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMovie>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Media/ImageFixtures.h"
#include "Support/FixtureMovies.h"

namespace zoetra {
namespace {

struct Files {
  QTemporaryDir folder;
  QUrl write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(folder.filePath(name)).path());
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  }
  QUrl png(const QString& name, QColor colour) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    return write(name, testing::pngBytes(image));
  }
};

// Shows `url` and waits for the result to be applied.
void show(ExportPreviewImage& view, const QUrl& url) {
  QSignalSpy shown(&view, &ExportPreviewImage::shown);
  view.setUrl(url);
  ASSERT_TRUE(shown.wait(20000)) << url.toString().toStdString();
}

TEST(ExportPreviewImage, AGifAnimatesUnlessItIsOverFortyMebibytes) {
  Files files;
  const QByteArray gif = testing::gifBytes({10, 20, 30}, false, 4, 4);
  ExportPreviewImage view;
  show(view, files.write("three.gif", gif));
  ASSERT_NE(view.movie(), nullptr);
  EXPECT_EQ(view.movie()->frameCount(), 3);
  EXPECT_EQ(view.movie()->state(), QMovie::Running);

  // The same GIF with a sparse tail past the limit: its first frame, still.
  const QUrl big = files.write("big.gif", gif);
  QFile tail(big.toLocalFile());
  ASSERT_TRUE(tail.resize(ExportPreviewImage::maxAnimatedBytes + 1));
  show(view, big);
  EXPECT_EQ(view.movie(), nullptr);
  EXPECT_FALSE(view.still().isNull());
}

TEST(ExportPreviewImage, FirstFramesOfFoldersMoviesAndImages) {
  Files files;
  files.png("seq/frame-0002.png", Qt::red);
  files.png("seq/frame-0001.png", Qt::green);
  files.write("seq/notes.txt", "x");
  const std::optional<QImage> first =
      ExportPreviewImage::firstFrame(QUrl::fromLocalFile(files.folder.filePath("seq")));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixelColor(2, 2), QColor(Qt::green)) << "frame-0001.png comes first";

  const QString movie = files.folder.filePath("clip.mp4");
  ASSERT_TRUE(
      QFile::copy(QString::fromStdString(
                      testing::fixtureMovie({.width = 64, .height = 36, .fps = 10, .frames = 4}).string()),
                  movie));
  const std::optional<QImage> frame = ExportPreviewImage::firstFrame(QUrl::fromLocalFile(movie));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), QSize(64, 36));

  const std::optional<QImage> still = ExportPreviewImage::firstFrame(files.png("still.png", Qt::blue));
  ASSERT_TRUE(still);
  EXPECT_EQ(still->pixelColor(1, 1), QColor(Qt::blue));

  // Nothing to show: the checkerboard behind stays.
  QDir(files.folder.path()).mkdir("empty");
  EXPECT_FALSE(ExportPreviewImage::firstFrame(QUrl::fromLocalFile(files.folder.filePath("empty"))));
  EXPECT_FALSE(ExportPreviewImage::firstFrame(files.write("broken.png", "not a picture")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      ExportPreviewImage::preview(QUrl::fromLocalFile(files.folder.filePath("missing.gif")))));
}

TEST(ExportPreviewImage, OnlyTheLatestFilesResultIsShown) {
  const QUrl a = QUrl::fromLocalFile("/exports/a.png");
  const QUrl b = QUrl::fromLocalFile("/exports/b.png");
  QSemaphore releaseA;
  ExportPreviewImage view;
  view.setLoader([&](const QUrl& url) -> ExportPreviewImage::Preview {
    if (url == a) releaseA.acquire();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(url == a ? Qt::red : Qt::blue);
    return image;
  });
  QSignalSpy shown(&view, &ExportPreviewImage::shown);
  view.setUrl(a);
  view.setUrl(b);
  releaseA.release();
  ASSERT_TRUE(shown.wait(20000));
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(view.still().pixelColor(0, 0), QColor(Qt::blue));
}

}  // namespace
}  // namespace zoetra
