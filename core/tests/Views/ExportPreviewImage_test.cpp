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
#include <QTest>
#include <memory>

#include "DesignSystem/Components/GTooltip.h"
#include "Export/ExportClipboard.h"
#include "Media/ImageFixtures.h"
#include "Support/FixtureMovies.h"
#include "Support/WidgetKit.h"
#include "Views/ExportResultCard/ExportPreviewTile.h"

namespace zoetra {
namespace {

// Checks how an exported file is turned into a preview and how the tile that displays it is sized,
// hovered and dragged. Most loading tests write real files into a temporary folder, hand the view
// a URL and wait for its shown signal, because the result is applied after setUrl returns; others
// call the static loading functions directly and need no wait. The tile tests work on plain
// numbers or on simulated pointer events, with the drag itself replaced by a callback.
struct Files {
  QTemporaryDir folder;
  QUrl write(const QString& name, const QByteArray& bytes) {
    // Opening a QFile for writing does not create directories, so the parent is made first; names
    // such as "seq/frame-0001.png" depend on it.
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
  // The spy must exist before setUrl so that it sees the signal of this load. A timeout fails the
  // test but returns only from this helper, and the caller carries on.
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
  // Growing the file by resize leaves the GIF data at its start intact, so only the size, one byte
  // over the limit, differs from the file that animated.
  QFile tail(big.toLocalFile());
  ASSERT_TRUE(tail.resize(ExportPreviewImage::maxAnimatedBytes + 1));
  show(view, big);
  // The view is the one that was just playing three.gif, so this also checks that the earlier
  // movie is dropped.
  EXPECT_EQ(view.movie(), nullptr);
  EXPECT_FALSE(view.still().isNull());
}

TEST(ExportPreviewImage, FirstFramesOfFoldersMoviesAndImages) {
  Files files;
  // Frame 2 is written before frame 1, so choosing by order of writing would give red instead of
  // green.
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
  // The empty alternative of the preview variant stands for a file that yields neither a movie nor
  // a still.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      ExportPreviewImage::preview(QUrl::fromLocalFile(files.folder.filePath("missing.gif")))));
}

TEST(ExportPreviewImage, OnlyTheLatestFilesResultIsShown) {
  const QUrl a = QUrl::fromLocalFile("/exports/a.png");
  const QUrl b = QUrl::fromLocalFile("/exports/b.png");
  // Declared before the view, as are both URLs, so that all three outlive it: the loader set on
  // the view refers to them.
  QSemaphore releaseA;
  ExportPreviewImage view;
  view.setLoader([&](const QUrl& url) -> ExportPreviewImage::Preview {
    // Holds back the load of a until b has been requested. The loader has to run off the test's
    // thread, since the release comes only after both setUrl calls and would otherwise never be
    // reached.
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
  // One signal for two requests: the red result of a is discarded, even though its load was
  // allowed to finish.
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(view.still().pixelColor(0, 0), QColor(Qt::blue));
}

TEST(ExportPreviewTile, SizesByTheExportsAspectInItsBox) {
  struct Case {
    std::int64_t width, height;
    QSizeF size;
  };
  // The box is 132 by 96. 1920×1080 is limited by width, 132 / (16/9) = 74.25; 1080×1920 by
  // height, 96 × 9/16 = 54; 1375×1000 has the box's own ratio, 1.375, and fills it. A height of 0
  // counts as 1, giving 132 / 480.
  const Case cases[] = {
      {1920, 1080, {132, 74.25}}, {1080, 1920, {54, 96}},       {500, 500, {96, 96}},
      {1375, 1000, {132, 96}},    {480, 0, {132, 132.0 / 480}},
  };
  for (const Case& c : cases) {
    const QSizeF size = ExportPreviewTile::tileSize(ExportPreviewTile::aspectOf(c.width, c.height));
    EXPECT_DOUBLE_EQ(size.width(), c.size.width()) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(size.height(), c.size.height()) << c.width << "x" << c.height;
  }
  ExportPreviewTile tile(QUrl::fromLocalFile("/exports/wide.gif"), 16.0 / 9);
  EXPECT_EQ(tile.size(), QSize(132, 96));
  // The widget keeps the full box and centres the picture in it, here with (96 - 74.25) / 2 =
  // 10.875 above and below.
  EXPECT_EQ(tile.tileRect(), QRectF(0, (96 - 74.25) / 2, 132, 74.25));
}

TEST(ExportPreviewTile, HoverShowsTheDragBadgeAndADragOffersTheFile) {
  Files files;
  const QUrl gif = files.write("party.gif", testing::gifBytes({10, 10}));
  ExportPreviewTile tile(gif, 1.0);
  tile.move(600, 600);  // away from the pointer
  tile.show();
  EXPECT_EQ(tile.cursor().shape(), Qt::OpenHandCursor);
  EXPECT_EQ(tile.tooltipText(), "Drag party.gif into any app");
  ASSERT_NE(GTooltip::of(tile), nullptr);
  EXPECT_EQ(GTooltip::of(tile)->text(), "Drag party.gif into any app");
  EXPECT_EQ(tile.accessibleName(), "Preview of party.gif. Drag to share.");

  // Reduce motion is on in these tests: the badge is there at once, and gone at once.
  EXPECT_EQ(tile.badgeProgress(), 0);
  testkit::enter(tile);
  EXPECT_EQ(tile.badgeProgress(), 1);
  testkit::leave(tile);
  EXPECT_EQ(tile.badgeProgress(), 0);

  int noted = 0;
  std::unique_ptr<QMimeData> offered;
  tile.setOnDrag([&] { ++noted; });
  // The starter is handed the mime data to own, so it goes into the unique_ptr, which also keeps
  // it for the checks below.
  tile.setDragStarter([&](QWidget& source, QMimeData* data) {
    EXPECT_EQ(&source, &tile);
    offered.reset(data);
  });
  QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(20, 40));
  // Built by hand so that the move carries the left button as held. It covers 40 pixels from the
  // press, enough to count as a drag rather than a click.
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), tile.mapToGlobal(QPointF(60, 40)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&tile, &move);
  QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(noted, 1);
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->urls(), QList<QUrl>{gif});
  EXPECT_TRUE(offered->hasFormat(ExportClipboard::gifType));
}

TEST(ExportPreviewTile, Pictures) {
  Files files;
  QImage wide(160, 90, QImage::Format_RGB32);
  wide.fill(QColor("#3A7BD5"));
  const QUrl png = files.write("wide.png", testing::pngBytes(wide));
  ExportPreviewTile tile(png, 16.0 / 9);
  tile.move(600, 600);
  QSignalSpy shown(&tile.image(), &ExportPreviewImage::shown);
  tile.show();
  ASSERT_TRUE(shown.wait(20000));
  testkit::enter(tile);
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QImage picture = testkit::grab(tile);
    picture.save(testkit::artefactPath(dark ? "export-tile-dark.png" : "export-tile-light.png"));
    // The picture spans y from 10.875 to 85.125 in the tile, so (10, 30) lies inside it, near the
    // left edge.
    EXPECT_TRUE(testkit::sameColour(picture.pixelColor(10, 30), QColor("#3A7BD5")))
        << "the picture fills the tile";
  }
}

}  // namespace
}  // namespace zoetra
