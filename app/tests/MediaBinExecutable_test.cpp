// The media bin of the zoetra executable's window on a real X server: Ctrl+Alt+0 shows it, and
// "Crossfade" dragged by xdotool from its Transitions tab onto the cut between two clips shows in
// the window's picture as a transition on the timeline. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Engine/EngineProject.h"
#include "Views/Timeline/MediaBin.h"
#include "Views/Timeline/MediaBinRows.h"
#include "WindowTwinKit.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::near;
using testing::processEventsFor;

// "Cut.zoetra" in `folder`: one track of a still from 0.5 to 3 s and again from 3 to 6 s.
QString writePackage(const QString& folder) {
  const QString package = folder + "/Cut.zoetra";
  const json asset = testing::stillAsset(package, QColor(40, 160, 120));
  EngineProject project(640, 360);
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
  testing::saveProject(project, package);
  return package;
}

// The package's window laid out here at the picture's size with the bin shown: where the bin's
// rows and the timeline's cut are.
struct BinTwin : testing::WindowTwin {
  MediaBin* bin = nullptr;

  explicit BinTwin(const QString& package)
      : WindowTwin(package, ZoetraProjectDocument::contentSize, false, 1) {
    model.panels().showMediaBin(true);
    processEventsFor(300);
    bin = qobject_cast<MediaBin*>(view->mediaBin());
  }
};

TEST(MediaBinExecutable, CrossfadeDraggedFromTheBinOntoTheCutShowsOnTheTimeline) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  testing::SnapshotRun run;
  const QString package = writePackage(run.home.path());
  run.start(ZT_ZOETRA_EXECUTABLE, package);

  BinTwin twin(package);
  ASSERT_NE(twin.panel, nullptr);
  ASSERT_NE(twin.bin, nullptr);
  testing::TakenInput& taken = run.taken;
  const QString window = taken.focusedWindow("Cut");
  ASSERT_FALSE(window.isEmpty());
  const auto pointAt = [&](QPoint p) { return taken.pointAt(window, p); };
  testing::xdotool({"key", "ctrl+alt+0"});
  ASSERT_TRUE(taken.waitFor({"key-release 0"}));
  ASSERT_TRUE(pointAt(twin.centreOf(*twin.bin->tabs().segments()[1])));
  testing::xdotool({"click", "1"});
  ASSERT_TRUE(taken.waitFor({"button-release left"}));
  twin.bin->chooseTab(MediaBin::Tab::transitions);
  processEventsFor(200);

  // "Crossfade" pressed, moved past the drag distance, and carried onto the cut, where it drops.
  const TimelineGeometry& g = twin.geometry();
  const double cutX = g.x(Flicks::from(3.0));
  const double laneMiddle = g.laneTop(0) + timeline::laneHeight / 2;
  const QPoint from = twin.centreOf(*twin.bin->transitionRows()[0]);
  const QPoint to = twin.inWindow({cutX, laneMiddle});
  ASSERT_TRUE(pointAt(from));
  testing::xdotool({"mousedown", "1"});
  ASSERT_TRUE(taken.waitFor({"button-press left"}));
  for (int step = 1; step <= 8; ++step) ASSERT_TRUE(pointAt(from + (to - from) * step / 8));
  testing::xdotool({"mouseup", "1"});
  ASSERT_TRUE(taken.waitFor({"drop"}));

  const QImage shot =
      run.finishedPicture(QStringLiteral(ZT_ARTEFACTS_DIR "/media-bin-executable-crossfade.png"));
  ASSERT_EQ(shot.size(), ZoetraProjectDocument::contentSize);
  const ZoetraPalette& palette = twin.palette();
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
