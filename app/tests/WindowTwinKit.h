// Test kit for the executable's window pictures: the same package's window laid out in the test's
// own process at the picture's size, with the executable's fonts and theme, tells where the
// picture has its lanes, clips, bin rows and canvas.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "App/Document/Document.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "DesignSystem/Typography/ZoetraFontRegistry.h"
#include "Engine/EngineProject.h"
#include "Media/MediaAsset.h"
#include "Views/DocumentWindowKit.h"
#include "Views/DocumentWindowView.h"
#include "Views/Timeline/TimelineCanvas.h"
#include "Views/Timeline/TimelinePanel.h"
#include "Views/Timeline/TrackHeaders.h"
#include "XServerKit.h"

namespace zoetra::testing {

// Colours at most `tolerance` steps apart in every channel.
inline bool near(QColor actual, QColor expected, int tolerance = 10) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

inline void processEventsFor(int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Writes a 320 × 180 still of one colour into the package's media folder and returns its engine
// asset "a1", with the path relative to the package.
inline nlohmann::json stillAsset(const QString& package, QColor colour) {
  EXPECT_TRUE(QDir().mkpath(package + "/media"));
  const QString still = package + "/media/still.png";
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(colour);
  EXPECT_TRUE(picture.save(still));
  nlohmann::json asset = MediaAsset::loadImage(QUrl::fromLocalFile(still)).engineAsset("a1");
  asset["path"] = "media/still.png";
  return asset;
}

inline void saveProject(const EngineProject& project, const QString& package) {
  QFile file(package + "/project.json");
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(project.save());
}

// The picture at `png` the run wrote before it quit by itself, kept for looking at as `artefact`.
inline QImage finishedPicture(QProcess& zoetra, const QString& png, const QString& artefact) {
  EXPECT_TRUE(zoetra.waitForFinished(90000));
  EXPECT_EQ(zoetra.exitCode(), 0);
  QFile::remove(artefact);
  QFile::copy(png, artefact);
  return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// A run of the executable on the X server in the light theme, with its own home: it opens a
// package and logs the input it takes; once the test cues it, it writes its window's picture and
// quits.
struct SnapshotRun {
  QTemporaryDir home;
  QString png = home.filePath("window.png");
  TakenInput taken{home.filePath("taken.log")};
  QProcess zoetra;

  void start(const QString& executable, const QString& package) {
    QProcessEnvironment environment = ownHomeEnvironment(home.path());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("ZOETRA_OPEN", package);
    environment.insert("ZOETRA_SNAPSHOT_PATH", png);
    environment.insert("ZOETRA_SNAPSHOT_DELAY", "0");
    environment.insert("ZOETRA_SNAPSHOT_CUE", cue());
    environment.insert("ZOETRA_THEME", "zoetra-light");
    taken.logIn(environment);
    zoetra.setProcessEnvironment(environment);
    zoetra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zoetra.start(executable, {});
    EXPECT_TRUE(zoetra.waitForStarted(10000));
  }
  QString cue() const { return home.filePath("take-picture"); }
  // Cues the picture and waits for it.
  QImage finishedPicture(const QString& artefact) {
    cueSnapshot(cue());
    return testing::finishedPicture(zoetra, png, artefact);
  }
};

// The package's window, shown at `size` once its timeline and track headers have `tracks` tracks
// (or after 20 s).
struct WindowTwin {
  const std::unique_ptr<DocumentWindowSlices> held = makeWindow({});
  DocumentWindowSlices& model = *held;
  Document document;
  std::unique_ptr<DocumentWindowView> view;
  TimelinePanel* panel = nullptr;

  WindowTwin(const QString& package, QSize size, bool dark, std::size_t tracks) {
    ZoetraFontRegistry::registerBundledFonts();
    ZoetraMotion::setOverrideReduceMotion(true);
    G::installWidgetLayer();
    ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, dark});
    QFile file(package + "/project.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    setDocument(model, &document);
    load(model, file.readAll(), QUrl::fromLocalFile(package));
    view = makeView(model);
    view->resize(size);
    view->show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
      panel = qobject_cast<TimelinePanel*>(view->timelinePanel());
      if (panel && panel->canvas().geometry().tracks.size() == tracks &&
          std::size_t(panel->headers().rows().size()) == tracks)
        break;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The layout settles over a few more turns.
    processEventsFor(200);
  }

  TimelineCanvas& canvas() const { return panel->canvas(); }
  const TimelineGeometry& geometry() const { return canvas().geometry(); }
  const ZoetraPalette& palette() const { return ZoetraThemeManager::shared().palette(); }
  // A point of the timeline's canvas in the window.
  QPoint inWindow(QPointF canvasPoint) const {
    return canvas().mapTo(view.get(),
                          QPoint(int(std::floor(canvasPoint.x())), int(std::floor(canvasPoint.y()))));
  }
  QPoint centreOf(const QWidget& widget) const { return widget.mapTo(view.get(), widget.rect().center()); }
  QColor laneColour(std::size_t lane) const {
    return lane % 2 == 0 ? palette().surface() : palette().panel();
  }
  // The first clip's rectangle in its lane.
  QRectF clipRect(std::size_t lane) const {
    const TimelineGeometry& g = geometry();
    return g.clipRect(g.tracks[lane].clips.front(), g.laneTop(lane));
  }
};

}  // namespace zoetra::testing
