// The transform gizmo in the zoetra executable's window on a real X server: a click by xdotool on a
// caption's clip in the timeline selects it, and the window's picture shows the gizmo's handles
// where the same window, laid out here with that caption selected, puts them. Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "App/Document/ZoetraProjectDocument.h"
#include "Engine/EngineProject.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/Canvas/GizmoGeometry.h"
#include "Views/Canvas/TransformGizmo.h"
#include "WindowTwinKit.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::near;

// "Title.zoetra" in `folder`: a dark still on "Track 1" and the caption "HELLO" on "Track 2", both
// from 0 to 6 s, so the caption is a layer of its own at the identity.
QString writeTitlePackage(const QString& folder) {
  const QString package = folder + "/Title.zoetra";
  const json asset = testing::stillAsset(package, QColor(30, 60, 90));
  EngineProject project(640, 360);
  ProjectSnapshot::Text text;
  text.string = QStringLiteral("HELLO");
  text.width = 240;
  text.height = 80;
  const json six = Flicks::from(6.0);
  project.apply(json{{"op", "batch"},
                     {"ops",
                      {{{"op", "asset.add"}, {"asset", asset}},
                       {{"op", "track.add"}, {"id", "Track 1"}, {"name", "Track 1"}},
                       {{"op", "clip.add"},
                        {"track", "Track 1"},
                        {"clip", {{"id", "c1"}, {"asset", "a1"}, {"start", 0}, {"source_out", six}}}},
                       {{"op", "track.add"}, {"id", "Track 2"}, {"name", "Track 2"}},
                       {{"op", "clip.add"},
                        {"track", "Track 2"},
                        {"clip", {{"id", "cap"}, {"text", text.json()}, {"start", 0}, {"source_out", six}}}},
                       {{"op", "output.set"}, {"range_start", 0}, {"range_end", six}}}}});
  testing::saveProject(project, package);
  return package;
}

TEST(GizmoExecutable, ACaptionsClipClickedOnTheTimelineShowsTheGizmoAroundIt) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  testing::SnapshotRun run;
  const QString package = writeTitlePackage(run.home.path());
  run.start(ZT_ZOETRA_EXECUTABLE, package);

  testing::WindowTwin twin(package, ZoetraProjectDocument::contentSize, false, 2);
  ASSERT_NE(twin.panel, nullptr);
  ASSERT_EQ(twin.geometry().tracks.size(), 2u);
  ASSERT_EQ(twin.geometry().tracks[0].clips.front().id, "cap") << "the last track on top";
  // Out of the pointer's way while xdotool works on the executable's window.
  twin.view->hide();
  const QString window = run.taken.focusedWindow("Title");
  ASSERT_FALSE(window.isEmpty());
  const QRectF clip = twin.clipRect(0);
  ASSERT_TRUE(run.taken.pointAt(window, twin.inWindow({clip.left() + 60, clip.center().y()})));
  testing::xdotool({"click", "1"});
  ASSERT_TRUE(run.taken.waitFor({"button-release left"}));

  const QImage shot = run.finishedPicture(QStringLiteral(ZT_ARTEFACTS_DIR "/gizmo-executable-caption.png"));
  ASSERT_EQ(shot.size(), ZoetraProjectDocument::contentSize);

  // The caption selected in the window laid out here: where its gizmo's handles are.
  twin.view->show();
  twin.model.selectClip(QStringLiteral("cap"));
  testing::processEventsFor(200);
  CanvasArea* area = twin.view->findChild<CanvasArea*>();
  ASSERT_NE(area, nullptr);
  ASSERT_NE(area->gizmo(), nullptr);
  ASSERT_TRUE(area->gizmo()->active());
  const GizmoGeometry::Shape shape = *area->gizmo()->shape();
  // Each corner's handle: its light middle inside a border of the selection colour, over the dark
  // still the canvas shows there otherwise.
  const ZoetraPalette& palette = twin.palette();
  for (const QPointF& corner : shape.corners) {
    const QPoint middle = area->mapTo(twin.view.get(), corner.toPoint());
    SCOPED_TRACE(::testing::Message() << middle.x() << ", " << middle.y());
    const QColor inside = shot.pixelColor(middle);
    const QColor border = shot.pixelColor(middle - QPoint(int(GizmoGeometry::handleSize / 2) - 1, 0));
    EXPECT_TRUE(near(inside, palette.surfaceElevated(), 30)) << inside.name().toStdString();
    EXPECT_TRUE(near(border, palette.clipSelected(), 40)) << border.name().toStdString();
  }
}

}  // namespace
}  // namespace zoetra
