// The timeline canvas in a real document window: the window's picture shows each clip where the
// geometry puts it.
#include <gtest/gtest.h>

#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "Views/Timeline/TimelineCanvas.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::TrackRow;

TEST(TimelineWindow, TheWindowsPictureShowsTheClipsWhereTheGeometryPutsThem) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    testing::DocumentWindowKit window(DocumentWindowRegions::shared());
    const std::vector<TrackRow> tracks = {
        {"t1", {{"a", 0, 2}}}, {"t2", {{"b", 1, 2}}}, {"t3", {{"c", 2, 3}}}};
    window.show();
    testing::open(*window.model, testing::projectOf(tracks), &window.document);
    ASSERT_TRUE(testing::waitFor([&] { return window.view->timelinePanel() != nullptr; }));
    auto* canvas = window.view->timelinePanel()->findChild<TimelineCanvas*>();
    ASSERT_NE(canvas, nullptr);
    // A first rendering may come before the project's tracks arrive, so the wait asks for both a
    // rendering and the three tracks.
    ASSERT_TRUE(
        testing::waitFor([&] { return canvas->renderCount() > 0 && canvas->geometry().tracks.size() == 3; }));
    const QImage picture = testkit::grab(*window.view);
    // Kept for looking at; the checks below read the pixels in memory.
    picture.save(testkit::artefactPath(dark ? "timeline-window-dark.png" : "timeline-window-light.png"));

    const TimelineGeometry& g = canvas->geometry();
    const ZoetraPalette& colors = ZoetraThemeManager::shared().palette();
    const auto at = [&](QPointF p) {
      // The geometry is in the canvas's own coordinates while the picture covers the whole view,
      // so each point is mapped before its pixel is read.
      return picture.pixelColor(canvas->mapTo(window.view.get(), p.toPoint()));
    };
    // The last stored track is on top.
    const std::vector<QString> topDown = {"c", "b", "a"};
    for (std::size_t lane = 0; lane < 3; ++lane) {
      // Lanes count from the top and tracks are stored from the bottom, so lane 0 holds t3 with
      // clip c and lane 2 holds t1 with clip a.
      const ProjectSnapshot::Clip& clip = g.tracks[lane].clips.front();
      EXPECT_EQ(clip.id, topDown[lane]);
      const QRectF rect = g.clipRect(clip, g.laneTop(lane));
      // Sampled 8 below the clip's top edge, halfway along its width, where the clip shows the
      // muted text colour.
      EXPECT_TRUE(testkit::sameColour(at({rect.center().x(), rect.top() + 8}), colors.textMuted()))
          << clip.id.toStdString() << " in lane " << lane;
      // Just left of the clip, the lane's own colour.
      if (rect.left() > 4) {
        // Needs room on the left: a clip starting at the canvas's edge would put the point 3 to
        // its left outside the lane.
        EXPECT_FALSE(testkit::sameColour(at({rect.left() - 3, rect.top() + 8}), colors.textMuted()))
            << clip.id.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace zoetra
