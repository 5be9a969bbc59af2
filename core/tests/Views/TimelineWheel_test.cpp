// Wheel and pinch over the timeline and over the track headers: zoom about the pointer within the
// zoom limits, time and lane scrolling within theirs, the headers' lane-only mode, and the
// throttled usage notes.
#include <gtest/gtest.h>

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

#include "Document/EditSliceKit.h"
#include "Views/Timeline/TimelineEventCatcher.h"
#include "Views/Timeline/TimelineGeometry.h"

namespace zoetra {
namespace {

using testing::EditWindow;

// Four tracks of a 20-s clip each (24 + 176 points) in lanes 100 high, over a target 800 wide.
struct WheelFixture {
  // The members are built in this order and destroyed in reverse, so each catcher is handed a
  // model and widgets that already exist, and it goes before they do.
  EditWindow document{
      {{"t1", {{"a", 0, 20}}}, {"t2", {{"b", 0, 20}}}, {"t3", {{"c", 0, 20}}}, {"t4", {{"d", 0, 20}}}}};
  DocumentWindowSlices& model = *document.model;
  QWidget canvas;
  QWidget headers;
  // The false here and the true below choose between the two modes under test: the canvas takes
  // zoom, time and lanes, the headers lanes only. The clock reads kit.time at each call, so
  // advancing the kit moves the throttle as well.
  TimelineEventCatcher canvasCatcher{model, false, canvas, document.kit.sink,
                                     [this] { return document.kit.time; }};
  TimelineEventCatcher headersCatcher{model, true, headers, document.kit.sink,
                                      [this] { return document.kit.time; }};

  WheelFixture() {
    canvas.resize(800, 100);
    headers.resize(150, 100);
    // The content is 24 + 176 = 200 high, so a height of 100 leaves a lane scroll limit of 200 -
    // 100 = 100, which the wheel table relies on.
    model.setTimelineLanesHeight(100);
  }

  // A wheel event at `at` with an angle delta (notches of 120) or a pixel delta; whether it was taken.
  bool wheel(QWidget& target, QPoint angle, Qt::KeyboardModifiers keys = {}, QPoint pixels = {},
             QPointF at = {400, 50}) {
    QWheelEvent event(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, keys, Qt::NoScrollPhase,
                      false);
    const bool taken = QCoreApplication::sendEvent(&target, &event);
    // Both answers count: sendEvent tells whether the event was handled on delivery, isAccepted
    // whether the handler kept it.
    return taken && event.isAccepted();
  }
  void pinch(double magnification, QPointF at = {400, 50}, QWidget* target = nullptr) {
    // The gesture's value is the change in scale, not the scale itself: 0.1 stands for a factor of
    // 1.1.
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              canvas.mapToGlobal(at), magnification, {});
    QCoreApplication::sendEvent(target ? target : &canvas, &event);
  }
  std::int64_t timeAt(double x) const {
    // Built afresh from the model's present zoom and scroll, so calls before and after a zoom can
    // be compared at the same x.
    TimelineGeometry g;
    g.zoom = model.timelineZoom();
    g.scroll = model.timelineScroll();
    return g.time(x);
  }
  int navigated() const {
    int count = 0;
    // rfind from position 0 matches only at the start of the line, and the comparison adds 1 or 0.
    // The trailing space keeps out longer event names that begin alike.
    for (const std::string& line : document.kit.events()) count += line.rfind("timeline.navigated ", 0) == 0;
    return count;
  }
};

TEST(TimelineWheel, ControlWheelZoomsAboutThePointerWithinTheZoomLimits) {
  WheelFixture f;
  // Taken before the zoom, and at 600 rather than the middle of the 800 wide canvas, so zooming
  // about the centre would not pass.
  const std::int64_t under = f.timeAt(600);
  EXPECT_TRUE(f.wheel(f.canvas, {0, 120}, Qt::ControlModifier, {}, {600, 50}));
  // One notch counts as 10 points and each point multiplies by 1.01: 120 × 1.01^10 is about
  // 132.55.
  EXPECT_NEAR(f.model.timelineZoom(), 120 * std::pow(1.01, 10), 1e-9);
  EXPECT_NEAR(static_cast<double>(f.timeAt(600)), static_cast<double>(under), 1e3)
      << "the time under the pointer";
  EXPECT_EQ(f.model.laneScroll(), 0) << "a zoom scrolls no lanes";

  struct Limit {
    double zoom;
    int notches;
  };
  for (const Limit& limit : {Limit{2400, 1}, Limit{4, -1}}) {
    f.model.setTimelineZoom(limit.zoom);
    // Read after the zoom is set, so that only the wheel event can account for a difference. A
    // zoom held at its limit must leave the scroll alone too, or the view would creep under the
    // pointer.
    const std::int64_t scroll = f.model.timelineScroll();
    f.wheel(f.canvas, {0, 120 * limit.notches}, Qt::ControlModifier, {}, {700, 50});
    EXPECT_EQ(f.model.timelineZoom(), limit.zoom);
    EXPECT_EQ(f.model.timelineScroll(), scroll) << "at zoom " << limit.zoom;
  }
}

TEST(TimelineWheel, WheelTable) {
  struct Case {
    const char* name;
    std::int64_t scrollBefore;
    QPoint angle;
    QPoint pixels;
    Qt::KeyboardModifiers keys;
    std::int64_t scrollAfter;  // -1: the scroll limit
    double laneScroll;
  };
  // The zoom starts at 120 points a second, so a notch of 10 points is 10 / 120 = 1/12 s, and 24
  // pixels are 24 / 120 = 1/5 s. Positive deltas move towards the start, negative ones towards the
  // end.
  const std::int64_t second = Flicks::perSecond;
  for (const Case& c : std::vector<Case>{
           {"a notch right scrolls 10 points earlier",
            5 * second,
            {120, 0},
            {},
            {},
            5 * second - second / 12,
            0},
           {"a vertical notch scrolls the lanes", 5 * second, {0, -120}, {}, {}, 5 * second, 10},
           {"Shift turns a vertical notch into time",
            5 * second,
            {0, -120},
            {},
            Qt::ShiftModifier,
            5 * second + second / 12,
            0},
           {"both axes at once", 5 * second, {-120, -240}, {}, {}, 5 * second + second / 12, 20},
           {"pixel deltas win over angles", 5 * second, {120, 0}, {-24, 0}, {}, 5 * second + second / 5, 0},
           {"left past 0 stops at 0", second / 10, {}, {500, 0}, {}, 0, 0},
           {"right past the end stops at the limit", 5 * second, {}, {-100000, 0}, {}, -1, 0},
           {"lanes stop at their limit", 0, {}, {0, -1000}, {}, 0, 100},
       }) {
    WheelFixture f;
    f.model.scrollTimeline(c.scrollBefore);
    // Stops the row here if the model did not take the starting scroll as given, since the
    // expected value is worked out from it.
    ASSERT_EQ(f.model.timelineScroll(), c.scrollBefore) << c.name;
    EXPECT_TRUE(f.wheel(f.canvas, c.angle, c.keys, c.pixels)) << c.name;
    EXPECT_EQ(f.model.timelineScroll(), c.scrollAfter < 0 ? f.model.timelineScrollLimit() : c.scrollAfter)
        << c.name;
    EXPECT_EQ(f.model.laneScroll(), c.laneScroll) << c.name;
    // No row holds Control, so none may zoom.
    EXPECT_EQ(f.model.timelineZoom(), 120) << c.name;
  }
}

TEST(TimelineWheel, OverTheHeadersOnlyLanesMove) {
  WheelFixture f;
  f.model.scrollTimeline(Flicks::perSecond);
  EXPECT_TRUE(f.wheel(f.headers, {0, 120}, Qt::ControlModifier));
  EXPECT_EQ(f.model.timelineZoom(), 120) << "no zoom over the headers";
  // The lanes stood at 0, where the upward notch above could not move them, so the 10 comes from
  // this downward notch alone. Its horizontal half is dropped.
  EXPECT_TRUE(f.wheel(f.headers, {120, -120}));
  EXPECT_EQ(f.model.laneScroll(), 10);
  EXPECT_EQ(f.model.timelineScroll(), Flicks::perSecond) << "no time scroll over the headers";
  // Shift turns the notch into time, which the headers do not scroll, so the lanes stay at 10 as
  // well.
  EXPECT_TRUE(f.wheel(f.headers, {0, -120}, Qt::ShiftModifier)) << "taken, though it does nothing";
  EXPECT_EQ(f.model.laneScroll(), 10);
  f.pinch(0.5, {75, 50}, &f.headers);
  EXPECT_EQ(f.model.timelineZoom(), 120);
}

TEST(TimelineWheel, PinchMultipliesTheZoom) {
  WheelFixture f;
  // 120 × (1 + 0.1) = 132, then 132 × (1 - 0.5) = 66: the second pinch works on the result of the
  // first.
  f.pinch(0.1);
  EXPECT_NEAR(f.model.timelineZoom(), 132, 1e-9);
  f.pinch(-0.5);
  EXPECT_NEAR(f.model.timelineZoom(), 66, 1e-9);
}

TEST(TimelineWheel, ABurstNotesOneNavigationPerKeyEveryTwoSeconds) {
  WheelFixture f;
  // The scroll is at 0 and these notches point earlier, so nothing moves; the navigation is noted
  // all the same. The clock stands still, so all ten fall within one throttle period.
  for (int i = 0; i < 10; ++i) f.wheel(f.canvas, {120, 0});
  EXPECT_EQ(f.navigated(), 1);
  for (int i = 0; i < 5; ++i) f.wheel(f.canvas, {0, 120}, Qt::ControlModifier);
  EXPECT_EQ(f.navigated(), 2) << "zooming has a key of its own";
  // Just past the 2 s, so the scroll key may note again.
  f.document.kit.advance(2.1);
  f.wheel(f.canvas, {120, 0});
  EXPECT_EQ(f.navigated(), 3);
  const std::vector<std::string> events = f.document.kit.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "timeline.navigated action=zoom via=wheel"),
            events.end());
}

}  // namespace
}  // namespace zoetra
