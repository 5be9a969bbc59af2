// The timeline canvas widget on a document model: hover cursors, the curve double click, the
// playhead's partial repaints and the lanes height.
#include "Views/Timeline/TimelineCanvas.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "App/Model/Transport/PlayheadClock.h"
#include "Document/EditSliceKit.h"
#include "Support/WidgetKit.h"

namespace zoetra {
namespace {

using testing::EditWindow;

// One track: c1 from 1 s for 2 s (x 120 ... 360 at the first zoom), a keyframe at 0.5 s into it
// (its diamond at 180, 56).
struct CanvasFixture {
  EditWindow document{{{"t1",
                        {{"c1",
                          1,
                          2,
                          100,
                          {{"keyframes",
                            {{{"property", "x"},
                              {"t", Flicks::from(0.5)},
                              {"value", 0.5},
                              {"interp", "linear"},
                              {"bezier", {0.25, 0.1, 0.25, 1.0}}}}}}}}}}};
  DocumentWindowSlices& model = *document.model;
  TimelineCanvas canvas{model, model};

  CanvasFixture() {
    // The other tests count on this size: 200 is both the expected lanes height and the height of
    // the playhead strips.
    canvas.resize(800, 200);
    canvas.show();
    // Paint events come only once the window is on screen, and the repaint test counts them.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  }

  // Delivers the move directly and at once, with no button held, so the canvas takes it as
  // hovering and not as a drag. The real pointer's position plays no part.
  void hover(QPoint at, Qt::KeyboardModifiers keys = {}) {
    QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, keys);
    QCoreApplication::sendEvent(&canvas, &move);
  }
  int noted(const std::string& name) const {
    int count = 0;
    // rfind at position 0 tests for a prefix. The added space ends the name, so an event whose
    // name merely begins the same way is not counted.
    for (const std::string& line : document.kit.events()) count += line.rfind(name + " ", 0) == 0;
    return count;
  }
};

TEST(TimelineCanvas, HoverSetsTheTargetsCursorAndLeavingRestoresTheArrow) {
  CanvasFixture f;
  struct Case {
    const char* name;
    QPoint at;
    Qt::KeyboardModifiers keys;
    Qt::CursorShape shape;
  };
  // c1 spans x 120 to 360, so 122 and 358 lie two pixels inside its ends and fall in the trim
  // zones, while 250 is well within the body. The same body point with Alt held gives the copy
  // cursor.
  for (const Case& c : std::vector<Case>{
           {"leading trim zone", {122, 40}, {}, Qt::SizeHorCursor},
           {"trailing trim zone", {358, 40}, {}, Qt::SizeHorCursor},
           {"clip body", {250, 40}, {}, Qt::OpenHandCursor},
           {"clip body with Alt held", {250, 40}, Qt::AltModifier, Qt::DragCopyCursor},
           {"range start mark", {5, 10}, {}, Qt::SizeHorCursor},
           {"ruler", {500, 10}, {}, Qt::ArrowCursor},
           {"empty lane", {600, 40}, {}, Qt::ArrowCursor},
       }) {
    f.hover(c.at, c.keys);
    EXPECT_EQ(f.canvas.cursor().shape(), c.shape) << c.name;
    EXPECT_EQ(f.canvas.hover(), QPointF(c.at)) << c.name;
  }
  // Goes back to a trim zone first, so that leaving has a cursor other than the arrow to undo.
  f.hover({122, 40});
  testkit::leave(f.canvas);
  EXPECT_EQ(f.canvas.cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(f.canvas.hover());
}

TEST(TimelineCanvas, ADoubleClickOnADiamondOpensItsCurveOnce) {
  CanvasFixture f;
  // The clip's body is no diamond.
  QTest::mouseDClick(&f.canvas, Qt::LeftButton, {}, QPoint(250, 40));
  EXPECT_EQ(f.noted("panel.opened"), 0);
  EXPECT_FALSE(f.canvas.curve());

  testing::setSelectedClipID(f.model, QStringLiteral("c1"));
  QTest::mouseDClick(&f.canvas, Qt::LeftButton, {}, QPoint(180, 56));
  EXPECT_EQ(f.noted("panel.opened"), 1);
  ASSERT_TRUE(f.canvas.curve());
  // The time counts from the clip's start: 0.5 s, although the diamond stands at 1.5 s on the
  // timeline (1.5 × 120 = 180). The identity joins the clip's id and that time.
  EXPECT_EQ(*f.canvas.curve(), (TimelineCanvas::CurveTarget{"c1", Flicks::from(0.5), QPointF(180, 56)}));
  EXPECT_EQ(f.canvas.curve()->identity(), QStringLiteral("c1@%1").arg(Flicks::from(0.5)));
  const std::vector<std::string> events = f.document.kit.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "panel.opened panel=curve_editor via=double_click"),
            events.end());
}

TEST(TimelineCanvas, AClockTickRepaintsOnlyThePlayheadStrips) {
  CanvasFixture f;
  // Waits for the first drawing, so the count taken next is a settled starting point.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas.renderCount() > 0; }));
  const int renders = f.canvas.renderCount();
  TimelinePlayhead& playhead = f.canvas.playhead();
  // Read before the clock moves, because the strip at the old place has to be repainted as well,
  // to erase the line there.
  const double from = playhead.playheadX();

  // At 120 pixels a second, 2 s puts the playhead at x 240.
  f.model.transport().clock().setTime(Flicks::from(2));
  const QRegion strips = QRegion(TimelineDrawing::playheadStrip(from, 200).toAlignedRect()) +
                         QRegion(TimelineDrawing::playheadStrip(240, 200).toAlignedRect());
  // Repaints arrive through the event loop, so this waits until one touches the new column.
  ASSERT_TRUE(QTest::qWaitFor([&] { return playhead.lastPainted().intersects(QRect(239, 0, 2, 200)); }));
  EXPECT_EQ(playhead.playheadX(), 240);
  EXPECT_EQ(f.canvas.renderCount(), renders) << "the lanes were drawn again";
  // Passes when no painted pixel lies outside the two strips, the old one and the new one.
  EXPECT_TRUE(strips.contains(playhead.lastPainted().boundingRect()) ||
              (playhead.lastPainted() - strips).isEmpty());

  // A zoom redraws the lanes, and the playhead with them.
  f.model.setTimelineZoom(240);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas.renderCount() > renders; }));
}

TEST(TimelineCanvas, TheLanesHeightFollowsTheCanvas) {
  CanvasFixture f;
  // The height is already known from the first resize, and the second shows that later ones are
  // passed on as well.
  EXPECT_EQ(f.model.timelineLanesHeight(), 200);
  f.canvas.resize(800, 320);
  EXPECT_EQ(f.model.timelineLanesHeight(), 320);
}

}  // namespace
}  // namespace zoetra
