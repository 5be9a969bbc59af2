// The timeline panel on a document model: the height divider, zoom controls, Fit and the two
// scrollers.
#include "Views/Timeline/TimelinePanel.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "App/Model/Panels/WindowPanels.h"
#include "Base/ZoetraDefaults.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GSlider.h"
#include "Document/EditSliceKit.h"
#include "Views/Timeline/TimelineCanvas.h"
#include "Views/Timeline/TrackHeaders.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditWindow;
using testing::TrackRow;

std::vector<TrackRow> threeTracks() {
  return {{"t1", {{"a", 0, 10}}}, {"t2", {{"b", 1, 2}}}, {"t3", {{"c", 2, 3}}}};
}

// The panel inside a host, as the window's bottom stack holds it, on the kit's sink with a clock
// the test moves.
struct PanelFixture {
  EditWindow document;
  DocumentWindowSlices& model = *document.model;
  QWidget host;
  TimelinePanel* panel;

  explicit PanelFixture(const std::vector<TrackRow>& tracks = threeTracks(), int height = 236)
      : document(tracks),
        panel(
            new TimelinePanel(model, model, &host, document.kit.sink, [this] { return document.kit.time; })) {
    host.resize(900, 600);
    panel->setGeometry(0, 100, 900, height);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    document.kit.sink.clearDelivered();
  }

  int noted(const std::string& line) const {
    const std::vector<std::string> events = document.kit.events();
    return static_cast<int>(std::count(events.begin(), events.end(), line));
  }

  // Sends a press, moves and a release to the divider, positioned on the screen.
  void dragDivider(std::initializer_list<double> ys) {
    TimelineHeightDivider& divider = panel->divider();
    const QPointF origin = divider.mapToGlobal(QPointF(200, 4));
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
      QMouseEvent event(type, divider.mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
      QCoreApplication::sendEvent(&divider, &event);
    };
    send(QEvent::MouseButtonPress, origin, Qt::LeftButton);
    for (const double dy : ys) send(QEvent::MouseMove, origin + QPointF(0, dy), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, origin + QPointF(0, *std::prev(ys.end())), Qt::NoButton);
  }
};

TEST(TimelinePanelDivider, DragsMeasureFromTheShownHeightAndStopAtTheLimits) {
  PanelFixture f(threeTracks(), 200);
  // A window opened before the drag keeps its own height.
  std::unique_ptr<DocumentWindowSlices> other = f.document.kit.window();
  f.model.panels().resizeTimeline(300);
  other->panels().resizeTimeline(300);
  ASSERT_EQ(f.panel->shownHeight(), 200);

  // The divider reaches 4 above and 4 below the panel's top edge, in the panel's parent.
  EXPECT_EQ(f.panel->divider().parentWidget(), &f.host);
  EXPECT_EQ(f.panel->divider().geometry(), QRect(0, 96, 900, 8));
  EXPECT_EQ(f.panel->divider().cursor().shape(), Qt::SizeVerCursor);

  f.dragDivider({-0.5, -20, -50});
  EXPECT_EQ(f.model.panels().timelineHeight(), 250) << "from the 200 shown, not the 300 stored";
  EXPECT_FALSE(f.panel->divider().resizeStart());

  f.dragDivider({-10, -400});
  EXPECT_EQ(f.model.panels().timelineHeight(), 480);
  f.panel->resize(900, 480);
  f.dragDivider({10, 600});
  EXPECT_EQ(f.model.panels().timelineHeight(), 180);

  EXPECT_EQ(other->panels().timelineHeight(), 300);
  EXPECT_EQ(f.document.kit.window()->panels().timelineHeight(), 180)
      << "a window made now opens at the stored height";
}

TEST(TimelinePanelDivider, AccessibilityAdjustsBySteps) {
  PanelFixture f;
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&f.panel->divider());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), "Timeline height");
  struct Case {
    double from;
    bool up;
    double to;
  };
  for (const Case& c : {Case{470, true, 480}, Case{190, false, 180}, Case{300, true, 320}}) {
    f.model.panels().resizeTimeline(c.from);
    element->actionInterface()->doAction(c.up ? QAccessibleActionInterface::increaseAction()
                                              : QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(f.model.panels().timelineHeight(), c.to) << c.from;
  }
  f.model.panels().resizeTimeline(236.9);
  EXPECT_EQ(element->text(QAccessible::Value), "236 points");
}

TEST(TimelinePanelZoom, ButtonsSliderAndFit) {
  PanelFixture f;
  // The buttons multiply, and the model holds the zoom within 4 ... 2400.
  f.model.setTimelineZoom(2000);
  f.panel->zoomInButton().click();
  EXPECT_EQ(f.model.timelineZoom(), 2400);
  EXPECT_EQ(f.panel->zoomSlider().value(), TimelinePanel::zoomSliderMax)
      << "2400 shows the slider at its end";
  f.model.setTimelineZoom(5);
  f.panel->zoomOutButton().click();
  EXPECT_EQ(f.model.timelineZoom(), 4);
  EXPECT_EQ(f.panel->zoomSlider().value(), 2);
  // In and out within 2 s: both zoom, one note.
  EXPECT_EQ(f.noted("timeline.navigated action=zoom via=button"), 1);

  // A model change only moves the slider: nothing is written back or noted for it.
  f.model.setTimelineZoom(480);
  EXPECT_DOUBLE_EQ(f.panel->zoomSlider().value(), std::log2(480.0));
  EXPECT_EQ(f.model.timelineZoom(), 480);
  EXPECT_EQ(f.noted("timeline.navigated action=zoom via=slider"), 0);

  f.panel->zoomSlider().set(11.2);
  EXPECT_NEAR(f.model.timelineZoom(), 2352.5, 0.05);
  EXPECT_EQ(f.noted("timeline.navigated action=zoom via=slider"), 1);
  f.document.kit.advance(2.1);
  f.panel->zoomSlider().set(7);
  EXPECT_EQ(f.model.timelineZoom(), 128);
  EXPECT_EQ(f.noted("timeline.navigated action=zoom via=slider"), 2);
}

TEST(TimelinePanelZoom, FitOnAnEmptyProjectUsesTheCanvasWidth) {
  PanelFixture f(std::vector<TrackRow>{});
  const double width = f.panel->canvas().width();
  EXPECT_EQ(f.model.panels().timelineWidth(), width);
  f.model.setTimelineScroll(Flicks::from(1));
  f.panel->fitButton().click();
  EXPECT_DOUBLE_EQ(f.model.timelineZoom(), width * 0.95);
  EXPECT_EQ(f.model.timelineScroll(), 0);
  EXPECT_EQ(f.noted("command.used command=timeline.zoomfit via=button"), 1);

  // Every width change is written, so the next fit uses the new width.
  f.panel->resize(700, 236);
  EXPECT_EQ(f.model.panels().timelineWidth(), f.panel->canvas().width());
  EXPECT_LT(f.model.panels().timelineWidth(), width);
}

TEST(TimelinePanelScrollers, TheLaneScrollerShowsOnlyWhileTheLanesDoNotFit) {
  PanelFixture f;
  // Three lanes are 132 high; the canvas shows its height less the 24 of the ruler.
  f.model.setTimelineLanesHeight(156);
  EXPECT_FALSE(f.panel->laneScroller().isVisibleTo(f.panel));
  f.model.setTimelineLanesHeight(155);
  ASSERT_TRUE(f.panel->laneScroller().isVisibleTo(f.panel));
  EXPECT_DOUBLE_EQ(f.panel->laneScroller().visible(), 131.0 / 132.0);

  // It starts 24 below the canvas's top, at its right edge.
  const QRect canvas = static_cast<const QWidget&>(f.panel->canvas()).geometry();
  EXPECT_EQ(f.panel->laneScroller().geometry().top(), canvas.top() + 24);
  EXPECT_EQ(f.panel->laneScroller().geometry().right(), canvas.right());

  f.model.setTimelineLanesHeight(80);
  f.model.scrollLanes(30);
  EXPECT_DOUBLE_EQ(f.panel->laneScroller().start(), 30.0 / 132.0);
}

TEST(TimelinePanelScrollers, TimeScrollerDragsStopAtZeroAndTheLimit) {
  PanelFixture f;
  f.model.setTimelineZoom(240);
  const std::int64_t limit = f.model.timelineScrollLimit();
  ASSERT_GT(limit, 0);
  GHorizontalScroller& scroller = f.panel->timeScroller();
  const QPoint knob = scroller.knobRect().center().toPoint();
  const int y = knob.y();

  QTest::mousePress(&scroller, Qt::LeftButton, {}, knob);
  QTest::mouseMove(&scroller, QPoint(scroller.width() + 400, y));
  EXPECT_EQ(f.model.timelineScroll(), limit);
  QTest::mouseMove(&scroller, QPoint(-400, y));
  EXPECT_EQ(f.model.timelineScroll(), 0);
  QTest::mouseRelease(&scroller, Qt::LeftButton, {}, QPoint(-400, y));
  EXPECT_EQ(f.noted("timeline.navigated action=scroll via=scroller"), 1);

  // The whole timeline in view: everything visible, nothing to drag.
  f.model.zoomToFit(f.model.panels().timelineWidth());
  EXPECT_EQ(f.model.timelineScrollLimit(), 0);
  EXPECT_DOUBLE_EQ(scroller.visible(), 1);
}

TEST(TimelinePanelScrollers, WithoutAProjectThereAreNoRowsAndNoLaneScroller) {
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model = kit.window();
  QWidget host;
  auto* panel = new TimelinePanel(*model, *model, &host, kit.sink, [&] { return kit.time; });
  host.resize(900, 400);
  panel->setGeometry(0, 50, 900, 236);
  host.show();
  EXPECT_TRUE(panel->headers().rows().isEmpty());
  EXPECT_FALSE(panel->laneScroller().isVisibleTo(panel));
  EXPECT_TRUE(panel->timeScroller().isVisibleTo(panel));
  const TimelineScrolling::Time time =
      TimelineScrolling::time(model->panels().timelineWidth(), model->timelineZoom(), 0, 0);
  EXPECT_EQ(panel->timeScroller().visible(), time.position.visible);
  EXPECT_EQ(panel->timeScroller().start(), 0);
}

}  // namespace
}  // namespace zoetra
