// The media bin of the zoetra executable's window on a real X server: Ctrl+Alt+0 shows it, and
// "Crossfade" dragged by xdotool from its Transitions tab onto the cut between two clips shows in
// the window's picture as a transition on the timeline. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "App/Document/Document.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/DocumentWindowModel.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "DesignSystem/Typography/ZoetraFontRegistry.h"
#include "Engine/EngineProject.h"
#include "Media/MediaAsset.h"
#include "Views/DocumentWindowView.h"
#include "Views/Timeline/MediaBin.h"
#include "Views/Timeline/MediaBinRows.h"
#include "Views/Timeline/TimelineCanvas.h"
#include "Views/Timeline/TimelinePanel.h"
#include "XServerKit.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::waitForX;
using testing::windowsNamed;

bool near(QColor actual, QColor expected, int tolerance) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

void processEventsFor(int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// "Cut.zoetra" in `folder`: one track of a still from 0.5 to 3 s and again from 3 to 6 s.
QString writePackage(const QString& folder) {
  const QString package = folder + "/Cut.zoetra";
  EXPECT_TRUE(QDir().mkpath(package + "/media"));
  const QString still = package + "/media/still.png";
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(40, 160, 120));
  EXPECT_TRUE(picture.save(still));
  EngineProject project(640, 360);
  json asset = MediaAsset::loadImage(QUrl::fromLocalFile(still)).engineAsset("a1");
  asset["path"] = "media/still.png";
  const auto clip = [](const char* id, double start, double end) {
    return json{{"id", id},
                {"asset", "a1"},
                {"start", Flicks::from(start)},
                {"source_out", Flicks::from(end - start)}};
  };
  project.apply(json{{"op", "batch"},
                     {"ops",
                      {{{"op", "asset.add"}, {"asset", asset}},
                       {{"op", "track.add"}, {"id", "Track 1"}, {"name", "Track 1"}},
                       {{"op", "clip.add"}, {"track", "Track 1"}, {"clip", clip("c1", 0.5, 3)}},
                       {{"op", "clip.add"}, {"track", "Track 1"}, {"clip", clip("c2", 3, 6)}},
                       {{"op", "output.set"}, {"range_start", 0}, {"range_end", Flicks::from(6.0)}}}}});
  QFile file(package + "/project.json");
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(project.save());
  return package;
}

// The package's window laid out here at the picture's size with the bin shown: where the bin's
// rows and the timeline's cut are.
struct WindowTwin {
  DocumentWindowModel model;
  Document document;
  std::unique_ptr<DocumentWindowView> view;
  MediaBin* bin = nullptr;
  TimelinePanel* panel = nullptr;

  explicit WindowTwin(const QString& package) {
    ZoetraFontRegistry::registerBundledFonts();
    ZoetraMotion::setOverrideReduceMotion(true);
    G::installWidgetLayer();
    ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
    QFile file(package + "/project.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    model.setDocument(&document);
    model.load(file.readAll(), QUrl::fromLocalFile(package));
    view = std::make_unique<DocumentWindowView>(model);
    view->resize(ZoetraProjectDocument::contentSize);
    view->show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
      panel = qobject_cast<TimelinePanel*>(view->timelinePanel());
      if (panel && panel->canvas().geometry().tracks.size() == 1) break;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    model.setMediaBinVisible(true);
    processEventsFor(300);
    bin = qobject_cast<MediaBin*>(view->mediaBin());
  }
  QPoint centreOf(const QWidget& widget) const { return widget.mapTo(view.get(), widget.rect().center()); }
  QPoint inWindow(QPointF canvasPoint) const {
    return panel->canvas().mapTo(view.get(),
                                 QPoint(int(std::floor(canvasPoint.x())), int(std::floor(canvasPoint.y()))));
  }
};

TEST(MediaBinExecutable, CrossfadeDraggedFromTheBinOntoTheCutShowsOnTheTimeline) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  QTemporaryDir home;
  QProcessEnvironment environment = testing::ownHomeEnvironment(home.path());
  const QString package = writePackage(home.path());
  const QString png = home.filePath("window.png");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("ZOETRA_OPEN", package);
  environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  environment.insert("ZOETRA_SNAPSHOT_DELAY", "14");
  environment.insert("ZOETRA_THEME", "zoetra-light");
  QProcess zoetra;
  zoetra.setProcessEnvironment(environment);
  zoetra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  zoetra.start(ZT_ZOETRA_EXECUTABLE, {});
  ASSERT_TRUE(zoetra.waitForStarted(10000));

  WindowTwin twin(package);
  ASSERT_NE(twin.panel, nullptr);
  ASSERT_NE(twin.bin, nullptr);
  ASSERT_TRUE(waitForX([] { return !windowsNamed("Cut").isEmpty(); }));
  const QString window = windowsNamed("Cut").first();
  const auto xdotool = [](const QStringList& arguments) { testing::xdotool(arguments, 200); };
  const auto pointAt = [&](QPoint p) {
    xdotool({"mousemove", "--window", window, QString::number(p.x()), QString::number(p.y())});
  };
  xdotool({"windowfocus", "--sync", window});
  xdotool({"key", "ctrl+alt+0"});
  pointAt(twin.centreOf(*twin.bin->tabs().segments()[1]));
  xdotool({"click", "1"});
  twin.bin->chooseTab(MediaBin::Tab::transitions);
  processEventsFor(200);

  // "Crossfade" pressed, moved past the drag distance, and carried onto the cut.
  const TimelineGeometry& g = twin.panel->canvas().geometry();
  const double cutX = g.x(Flicks::from(3.0));
  const double laneMiddle = g.laneTop(0) + timeline::laneHeight / 2;
  const QPoint from = twin.centreOf(*twin.bin->transitionRows()[0]);
  const QPoint to = twin.inWindow({cutX, laneMiddle});
  pointAt(from);
  xdotool({"mousedown", "1"});
  for (int step = 1; step <= 8; ++step) pointAt(from + (to - from) * step / 8);
  pointAt(to);
  xdotool({"mouseup", "1"});

  ASSERT_TRUE(zoetra.waitForFinished(90000));
  EXPECT_EQ(zoetra.exitCode(), 0);
  const QString artefact = QStringLiteral(ZT_ARTEFACTS_DIR "/media-bin-executable-crossfade.png");
  QFile::remove(artefact);
  QFile::copy(png, artefact);
  const QImage shot = QImage(png).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), ZoetraProjectDocument::contentSize);
  const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
  // The bin is there, on its Transitions tab: the crossfade's icon in the accent colour.
  bool accent = false;
  const QRect row(twin.bin->transitionRows()[0]->mapTo(twin.view.get(), QPoint(0, 0)), QSize(20, 24));
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x)
      accent = accent || near(shot.pixelColor(x, y), palette.accent(), 30);
  EXPECT_TRUE(accent);
  // Over the cut, the transition's pale box covers the clips' picture.
  const QColor over =
      shot.pixelColor(twin.inWindow({cutX - 10, g.laneTop(0) + timeline::transitionInset + 3}));
  EXPECT_TRUE(near(over, palette.surfaceElevated(), 30)) << over.name().toStdString();
}

}  // namespace
}  // namespace zoetra
