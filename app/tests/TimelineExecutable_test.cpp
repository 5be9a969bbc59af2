// The timeline of the zoetra executable's window on a real X server: a package of three tracks opened
// by the executable, its window's picture probed where the same window, laid out here, puts the
// lanes, clips, ruler and track headers; a clip dragged to another lane and a Ctrl+wheel sent by
// xdotool. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "App/Document/ZoetraProjectDocument.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GContextMenu.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Engine/EngineError.h"
#include "Engine/EngineProject.h"
#include "Views/Timeline/TimelineCanvas.h"
#include "Views/Timeline/TimelineMenus.h"
#include "Views/Timeline/TimelinePanel.h"
#include "Views/Timeline/TrackHeaders.h"
#include "WindowTwinKit.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::near;
using testing::WindowTwin;
using testing::xdotool;

// The still the image clip shows, a colour no theme uses.
const QColor stillColour(40, 160, 120);

std::string named(QColor colour) { return colour.name().toStdString(); }

// Writes the package "Trip.zoetra" into `folder`: the still in its media folder and three tracks,
// bottom first: "Track 1" shows the still from 0.5 to 16 s, so the project outlasts the visible
// span and the timeline scrolls; "Track 2" an adjustment clip from 2 to 5 s; "Track 3" one from
// 0.25 to 1.5 s. Returns the package's path.
QString writeTripPackage(const QString& folder) {
  const QString package = folder + "/Trip.zoetra";
  const json asset = testing::stillAsset(package, stillColour);
  EngineProject project(640, 360);
  const auto clip = [](const char* id, double start, double end) {
    return json{{"id", id},
                {"adjust", true},
                {"start", Flicks::from(start)},
                {"source_out", Flicks::from(end - start)}};
  };
  json image = clip("c1", 0.5, 16);
  image.erase("adjust");
  image["asset"] = "a1";
  json ops = json::array({{{"op", "asset.add"}, {"asset", asset}}});
  const std::pair<const char*, json> tracks[] = {
      {"Track 1", image}, {"Track 2", clip("c2", 2, 5)}, {"Track 3", clip("c3", 0.25, 1.5)}};
  for (const auto& track : tracks) {
    ops.push_back({{"op", "track.add"}, {"id", track.first}, {"name", track.first}});
    ops.push_back({{"op", "clip.add"}, {"track", track.first}, {"clip", track.second}});
  }
  ops.push_back({{"op", "output.set"}, {"range_start", 0}, {"range_end", Flicks::from(16.0)}});
  project.apply(json{{"op", "batch"}, {"ops", ops}});
  testing::saveProject(project, package);
  return package;
}

class TimelineExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("ZOETRA_TRACK_HOVER");
    package = writeTripPackage(home.path());
    environment.insert("ZOETRA_OPEN", package);
    environment.insert("ZOETRA_SNAPSHOT_PATH", png());
  }
  void TearDown() override {
    if (zoetra.state() != QProcess::NotRunning) {
      zoetra.kill();
      zoetra.waitForFinished(10000);
    }
  }

  QString png() const { return home.filePath("window.png"); }
  void theme(bool dark) { environment.insert("ZOETRA_THEME", dark ? "zoetra-dark" : "zoetra-light"); }

  void start() {
    zoetra.setProcessEnvironment(environment);
    zoetra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zoetra.start(ZT_ZOETRA_EXECUTABLE, {});
    ASSERT_TRUE(zoetra.waitForStarted(10000));
  }
  // Makes the run log the input it takes and write its picture when the test cues it.
  void cued() {
    environment.insert("ZOETRA_SNAPSHOT_DELAY", "0");
    environment.insert("ZOETRA_SNAPSHOT_CUE", cue());
    taken.logIn(environment);
  }
  QString cue() const { return home.filePath("take-picture"); }
  // The picture the executable wrote before it quit by itself, kept for looking at as `keptAs`.
  QImage finishedPicture(const QString& keptAs) {
    if (environment.contains("ZOETRA_SNAPSHOT_CUE")) testing::cueSnapshot(cue());
    return testing::finishedPicture(zoetra, png(), QStringLiteral(ZT_ARTEFACTS_DIR "/") + keptAs);
  }

  // The executable's window, focused, and a move of the pointer to a point of the twin's timeline
  // there that returns once the move is taken.
  std::function<bool(QPointF)> pointer(const WindowTwin& twin) {
    const QString window = taken.focusedWindow("Trip");
    EXPECT_FALSE(window.isEmpty());
    return [this, &twin, window](QPointF canvasPoint) {
      return taken.pointAt(window, twin.inWindow(canvasPoint));
    };
  }

  QTemporaryDir home;
  QProcessEnvironment environment = testing::ownHomeEnvironment(home.path());
  QString package;
  QProcess zoetra;
  testing::TakenInput taken{home.filePath("taken.log")};
};

TEST_F(TimelineExecutable, ThePicturesTimelineShowsEachClipWhereTheGeometryPutsIt) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    theme(dark);
    // Time for the still's thumbnail to load.
    environment.insert("ZOETRA_SNAPSHOT_DELAY", "4");
    start();
    const QImage shot =
        finishedPicture(dark ? "timeline-executable-dark.png" : "timeline-executable-light.png");
    ASSERT_FALSE(shot.isNull());
    WindowTwin twin(package, shot.size(), dark, 3);
    ASSERT_NE(twin.panel, nullptr);
    const TimelineGeometry& g = twin.geometry();
    ASSERT_EQ(g.tracks.size(), 3u);
    const auto at = [&](QPointF p) { return shot.pixelColor(twin.inWindow(p)); };

    // Top down: the last stored track first.
    const char* ids[] = {"c3", "c2", "c1"};
    for (std::size_t lane = 0; lane < 3; ++lane) {
      SCOPED_TRACE(ids[lane]);
      ASSERT_EQ(g.tracks[lane].clips.front().id, ids[lane]);
      const QRectF rect = twin.clipRect(lane);
      const QColor laneColour = twin.laneColour(lane);
      const double y = rect.top() + 8;
      EXPECT_TRUE(near(at({rect.left() - 3, y}), laneColour)) << named(at({rect.left() - 3, y}));
      EXPECT_TRUE(near(at({rect.left() + 20, rect.top() - 2}), laneColour)) << "the clip's inset above it";
      if (lane < 2) {
        // The adjustment clips, whole in view.
        EXPECT_TRUE(near(at({rect.left() + 4, y}), twin.palette().textMuted()))
            << named(at({rect.left() + 4, y}));
        EXPECT_TRUE(near(at({rect.right() - 4, y}), twin.palette().textMuted()));
        EXPECT_TRUE(near(at({rect.right() + 3, y}), laneColour)) << named(at({rect.right() + 3, y}));
      } else {
        // The image clip: the still's tile at its start, the clip's own fill between tiles.
        const double tile = rect.height() * 320 / 180;
        EXPECT_TRUE(near(at({rect.left() + tile / 2, y}), stillColour))
            << named(at({rect.left() + tile / 2, y}));
        EXPECT_TRUE(near(at({rect.left() + tile * 2, y}), twin.palette().trackImage()))
            << named(at({rect.left() + tile * 2, y}));
      }
    }
    zoetra.close();
    QFile::remove(png());
    QFile::remove(png() + ".json");
  }
}

// The middle of each run of columns of row `y` of `picture`, within `from` ... `to`, that differ from
// `background`.
std::vector<double> inkedRuns(const QImage& picture, int y, int from, int to, QColor background) {
  std::vector<double> runs;
  int start = -1;
  for (int x = from; x <= to; ++x) {
    const bool inked = x < to && !near(picture.pixelColor(x, y), background, 12);
    if (inked && start < 0) start = x;
    if (!inked && start >= 0) {
      runs.push_back((start + x - 1) / 2.0);
      start = -1;
    }
  }
  return runs;
}

TEST_F(TimelineExecutable, AClipDraggedToAnotherLaneAndACtrlWheelShowInThePicture) {
  theme(false);
  cued();
  start();
  WindowTwin twin(package, ZoetraProjectDocument::contentSize, false, 3);
  ASSERT_NE(twin.panel, nullptr);
  const TimelineGeometry before = twin.geometry();
  ASSERT_EQ(before.tracks.size(), 3u);
  ASSERT_EQ(before.tracks[1].clips.front().id, "c2");
  const auto pointAt = pointer(twin);

  // The middle lane's clip dragged straight up into the top lane.
  const QRectF from = twin.clipRect(1);
  const QPointF grab(from.center().x(), from.top() + 10);
  ASSERT_TRUE(pointAt(grab));
  xdotool({"mousedown", "1"});
  ASSERT_TRUE(taken.waitFor({"button-press left"}));
  for (const double up : {6.0, 20.0, 36.0, timeline::laneHeight}) ASSERT_TRUE(pointAt(grab - QPointF(0, up)));
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(taken.waitFor({"button-release left"}));
  // One notch of the wheel with Ctrl held, over the bottom lane.
  const QPointF wheel(400, before.laneTop(2) + 20);
  ASSERT_TRUE(pointAt(wheel));
  xdotool({"keydown", "ctrl", "click", "4", "keyup", "ctrl"});
  ASSERT_TRUE(taken.waitFor({"wheel", "key-release Ctrl"}));

  const QImage shot = finishedPicture("timeline-executable-drag-wheel.png");
  ASSERT_EQ(shot.size(), ZoetraProjectDocument::contentSize);
  const auto at = [&](QPointF p) { return shot.pixelColor(twin.inWindow(p)); };
  // The zoom grew by 1.01^10 and the time under the pointer stayed under it.
  const double zoom = before.zoom * std::pow(1.01, 10);
  const double anchor = static_cast<double>(before.scroll) / Flicks::perSecond + wheel.x() / before.zoom;
  const auto xOf = [&](double seconds) { return wheel.x() + (seconds - anchor) * zoom; };

  // The clip from 2 to 5 s now in the top lane, at the new zoom; its old lane empty there.
  const double y = before.laneTop(0) + timeline::clipInset + 8;
  const QColor muted = twin.palette().textMuted();
  for (const double x : {xOf(2) + 4, xOf(5) - 4})
    EXPECT_TRUE(near(at({x, y}), muted)) << x << " " << named(at({x, y}));
  for (const double x : {xOf(2) - 4, xOf(5) + 4})
    EXPECT_TRUE(near(at({x, y}), twin.laneColour(0))) << x << " " << named(at({x, y}));
  const double oldY = before.laneTop(1) + timeline::clipInset + 8;
  for (const double x : {from.center().x(), xOf(3.5)})
    EXPECT_TRUE(near(at({x, oldY}), twin.laneColour(1))) << x << " " << named(at({x, oldY}));

  // The ruler's major ticks, a second apart, under their labels: every whole second at the new
  // zoom, and nothing else.
  const int rulerY = twin.inWindow({0, 13}).y();
  const int left = twin.inWindow({0, 0}).x();
  const int width = twin.canvas().width();
  const QColor ruler = at({xOf(0.5) + 1, 13});
  std::vector<double> expected;
  for (int second = 0; second < 30; ++second) {
    const double x = xOf(second);
    if (x >= 2 && x < width - 2) expected.push_back(left + x);
  }
  ASSERT_GE(expected.size(), 3u);
  const std::vector<double> ticks = inkedRuns(shot, rulerY, left + 1, left + width - 1, ruler);
  ASSERT_EQ(ticks.size(), expected.size()) << "ruler colour " << named(ruler);
  for (std::size_t n = 0; n < ticks.size(); ++n) EXPECT_NEAR(ticks[n], expected[n], 1.0) << n;
}

TEST_F(TimelineExecutable, TheTrackNamedForHoverAloneShowsItsMoveButtons) {
  theme(true);
  environment.insert("ZOETRA_TRACK_HOVER", "Track 2");
  environment.insert("ZOETRA_SNAPSHOT_DELAY", "3");
  start();
  const QImage shot = finishedPicture("timeline-executable-track-hover.png");
  ASSERT_FALSE(shot.isNull());
  // The same window with the same row hovered tells where the move buttons are.
  struct HoverScope {
    HoverScope() { TrackHeaderRow::setEvidenceHoverForTesting(QStringLiteral("Track 2")); }
    ~HoverScope() { TrackHeaderRow::clearEvidenceHoverForTesting(); }
  } hover;
  WindowTwin twin(package, shot.size(), true, 3);
  ASSERT_NE(twin.panel, nullptr);
  const QList<TrackHeaderRow*> rows = twin.panel->headers().rows();
  ASSERT_EQ(rows.size(), 3);
  ASSERT_EQ(rows[1]->displayName(), "Track 2");
  ASSERT_NE(rows[1]->moveUpButton(), nullptr);
  const QRect pair = rows[1]->moveUpButton()->geometry().united(rows[1]->moveDownButton()->geometry());
  const QImage twinShot = twin.view->grab().toImage().convertToFormat(QImage::Format_RGB32);

  for (int position = 0; position < 3; ++position) {
    const TrackHeaderRow& row = *rows[position];
    SCOPED_TRACE(row.displayName().toStdString());
    const QColor background = position % 2 == 0 ? twin.palette().surface() : twin.palette().panel();
    const QRect area(row.mapTo(twin.view.get(), pair.topLeft()), pair.size());
    int inked = 0;
    int unlikeTwin = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (!near(shot.pixelColor(x, y), background, 12)) ++inked;
        if (!near(shot.pixelColor(x, y), twinShot.pixelColor(x, y), 12)) ++unlikeTwin;
      }
    }
    if (position == 1) {
      EXPECT_GT(inked, 20) << "both chevrons";
      EXPECT_LE(unlikeTwin, area.width() * area.height() / 50) << "as the window laid out here draws them";
    } else {
      EXPECT_EQ(inked, 0) << "no buttons where the hovered row has them";
    }
  }
}

TEST_F(TimelineExecutable, ARightClickedClipShowsItsMenuOverTheTimeline) {
  theme(false);
  cued();
  start();
  WindowTwin twin(package, ZoetraProjectDocument::contentSize, false, 3);
  ASSERT_NE(twin.panel, nullptr);
  ASSERT_EQ(twin.geometry().tracks.size(), 3u);
  // Out of the pointer's way while xdotool works on the executable's window.
  twin.view->hide();
  const auto pointAt = pointer(twin);

  // Over the still's clip in the bottom lane, then the right button; the pointer then leaves for
  // the ruler's far end, so no row of the menu is under it.
  const QRectF clip = twin.clipRect(2);
  const QPointF at(clip.left() + 120, clip.center().y());
  ASSERT_TRUE(pointAt(at - QPointF(4, 0)));
  ASSERT_TRUE(pointAt(at));
  xdotool({"click", "3"});
  ASSERT_TRUE(taken.waitFor({"button-release right"}));
  const QPointF away(twin.canvas().width() - 30, 6);
  ASSERT_TRUE(pointAt(away));
  const QImage shot = finishedPicture("timeline-executable-clip-menu.png");
  ASSERT_EQ(shot.size(), ZoetraProjectDocument::contentSize);

  // The same right-click in the window laid out here: where the clip's menu opens and how it looks.
  twin.view->show();
  testing::processEventsFor(200);
  TimelineCurvePopover* popover = twin.canvas().findChild<TimelineCurvePopover*>();
  ASSERT_NE(popover, nullptr);
  const QPoint inCanvas(int(at.x()), int(at.y()));
  QMouseEvent hover(QEvent::MouseMove, inCanvas, twin.canvas().mapToGlobal(inCanvas), Qt::NoButton,
                    Qt::NoButton, {});
  QCoreApplication::sendEvent(&twin.canvas(), &hover);
  QTest::mouseClick(&twin.canvas(), Qt::RightButton, {}, inCanvas);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popover->menu().list() != nullptr; }));
  testing::processEventsFor(200);
  GMenuList& list = *popover->menu().list();
  ASSERT_EQ(list.items().size(), 5) << "a clip's five rows";
  // The test's pointer events leave the row under the click highlighted here; the executable's
  // pointer went on to the ruler.
  list.setHighlighted(std::nullopt);
  testing::processEventsFor(100);
  const QImage twinShot = twin.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect menu(list.mapTo(twin.view.get(), QPoint(0, 0)), list.size());
  ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(menu));

  // The picture holds that menu, row for row: its titles are ink on the menu's own background
  // where the timeline would show lanes and clips.
  int unlikeTwin = 0;
  int inked = 0;
  const QColor background = twinShot.pixelColor(menu.left() + 2, menu.center().y());
  for (int y = menu.top(); y <= menu.bottom(); ++y) {
    for (int x = menu.left(); x <= menu.right(); ++x) {
      if (!near(shot.pixelColor(x, y), twinShot.pixelColor(x, y), 12)) ++unlikeTwin;
      if (!near(twinShot.pixelColor(x, y), background, 40)) ++inked;
    }
  }
  EXPECT_GT(inked, 200) << "the rows' titles";
  EXPECT_LE(unlikeTwin, menu.width() * menu.height() / 50) << "as the window laid out here draws it";
}

}  // namespace
}  // namespace zoetra
