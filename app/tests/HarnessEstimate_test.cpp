// The size estimate end to end: the real zoetra executable opens a fixture movie and estimates its
// GIF by itself; the picture of its window shows the estimate badge with the byte figure that the
// same window, laid out here on the same movie, draws at the same place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include "App/Document/Document.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "DesignSystem/Typography/ZoetraFontRegistry.h"
#include "PictureDifference.h"
#include "Views/Canvas/EstimateBadge.h"
#include "Views/DocumentWindowKit.h"
#include "Views/DocumentWindowView.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using testing::differing;
using testing::ZoetraRun;

template <class Predicate>
bool waitGuarded(Predicate done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(HarnessEstimate, TheOpenedMoviesWindowShowsItsEstimatedSize) {
  ZoetraRun run;
  const QString movie = run.movie("clip.mov");
  run.environment.insert("ZOETRA_OPEN", movie);
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_THEME", "zoetra-light");

  // The same movie in a window of the picture's size, with the executable's fonts and theme; its
  // estimate is this process's own build of the same project.
  ZoetraFontRegistry::registerBundledFonts();
  ZoetraMotion::setOverrideReduceMotion(true);
  G::installWidgetLayer();
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
  const std::unique_ptr<DocumentWindowSlices> held = testing::makeWindow({});
  DocumentWindowSlices& model = *held;
  Document document;
  testing::setDocument(model, &document);
  const std::unique_ptr<DocumentWindowView> made = testing::makeView(model);
  DocumentWindowView& view = *made;
  view.resize(ZoetraProjectDocument::contentSize);
  view.show();
  testing::openFile(model, QUrl::fromLocalFile(movie));
  ASSERT_TRUE(waitGuarded([&] {
    return model.exportJobs().estimate().kind == DocumentEstimateState::Kind::ready;
  })) << "phase "
      << int(model.phase().kind) << ", estimate " << int(model.exportJobs().estimate().kind);
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  auto* badge = view.findChild<EstimateBadge*>();
  ASSERT_NE(badge, nullptr);
  const QString shown = EstimateBadge::text(model.exportJobs().estimate());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^≈ [0-9.,]+ (bytes|KB|MB)$")).match(shown).hasMatch())
      << shown.toStdString();
  const QRect place(badge->mapTo(&view, QPoint()), badge->size());
  const QImage drawn = view.grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(place);

  // The picture is cued once the movie's document is ready; the snapshot then waits for its estimate
  // to settle, so one picture shows the figure however long the estimate took.
  const QString png = run.path(QStringLiteral("window.png"));
  const QString cue = run.path(QStringLiteral("take-picture"));
  const QString taken = run.path(QStringLiteral("taken.log"));
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  run.environment.insert("ZOETRA_SNAPSHOT_DELAY", "0");
  run.environment.insert("ZOETRA_SNAPSHOT_CUE", cue);
  run.environment.insert("ZOETRA_INPUT_LOG", taken);
  run.start();
  ASSERT_TRUE(waitGuarded([&] {
    QFile log(taken);
    return log.open(QIODevice::ReadOnly) && ("\n" + log.readAll()).contains("\nready ");
  })) << "the movie's document never came to be ready";
  QFile(cue).open(QIODevice::WriteOnly);
  ASSERT_TRUE(run.zoetra.waitForFinished(90000));
  ASSERT_EQ(run.zoetra.exitCode(), 0);
  const QImage shot = QImage(png).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), ZoetraProjectDocument::contentSize);
  EXPECT_LE(differing(drawn, shot.copy(place)), drawn.width() * drawn.height() / 100)
      << "the window's picture shows \"" << shown.toStdString() << "\" at " << place.x() << ", " << place.y();
}

}  // namespace
}  // namespace zoetra
