// The range scrubber on a 500-px strip over a 10-s project (50 px a second) with the export range at
// 2 to 8 s: which handle a drag takes, what each drag does to the range and the playhead, the one
// usage note of a playhead drag, accessibility, and its picture.
#include "Views/Transport/RangeScrubber.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include "App/Model/Transport/PlayheadClock.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"
#include "TransportKit.h"

namespace zoetra {
namespace {

using testing::drag;
using testing::TransportDocument;

constexpr int kWidth = 500;
constexpr std::int64_t kSecond = Flicks::perSecond;
constexpr std::int64_t kMinimumRange = 14'112'000;
using testing::kFrame;

// `top` laid over an opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
  const float a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                          top.greenF() * a + bottom.greenF() * (1 - a),
                          top.blueF() * a + bottom.blueF() * (1 - a));
}

struct Strip {
  TransportDocument doc;
  RangeScrubber scrubber{doc.model->transport()};

  explicit Strip(bool ready = true) : doc(ready) {
    scrubber.resize(kWidth, RangeScrubber::stripHeight);
    scrubber.show();
  }
  DocumentWindowSlices& model() { return *doc.model; }
  std::pair<std::int64_t, std::int64_t> range() {
    return {*model().transport().rangeStart(), *model().transport().rangeEnd()};
  }
  QUndoStack& undo() { return doc.document.undoStack(); }
};

TEST(RangeScrubber, EachDragMovesTheHandleItBeganOn) {
  struct Case {
    const char* name;
    std::pair<double, double> range;  // seconds
    std::initializer_list<qreal> xs;
    std::pair<std::int64_t, std::int64_t> rangeAfter;
    std::int64_t playheadAfter;
  };
  const Case cases[] = {
      // Pulled left of the start, the end stops the shortest range after it; the playhead shows
      // the range's last frame but never one before its start.
      {"end past the start", {2, 8}, {400, 50}, {2 * kSecond, 2 * kSecond + kMinimumRange}, 2 * kSecond},
      {"end inward", {2, 8}, {398, 300}, {2 * kSecond, 6 * kSecond}, 6 * kSecond - kFrame},
      // Within reach of both markers the start wins; pushed past the end it carries the end along,
      // and the playhead follows the new start.
      {"start past the end", {2, 2.1}, {103, 250}, {5 * kSecond, 5 * kSecond + kMinimumRange}, 5 * kSecond},
      {"start inward", {2, 8}, {109, 150, 200}, {4 * kSecond, 8 * kSecond}, 4 * kSecond},
      // Once chosen, the handle holds wherever the pointer goes, even over the other marker.
      {"start over the end",
       {2, 8},
       {100, 400, 450},
       {9 * kSecond, 9 * kSecond + kMinimumRange},
       9 * kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Strip strip;
    strip.model().transport().setRange(Flicks::from(c.range.first), Flicks::from(c.range.second));
    // Far enough on that the drag's steps do not join the set-up's.
    strip.doc.kit.advance(2);
    strip.undo().clear();
    drag(strip.scrubber, c.xs);
    EXPECT_EQ(strip.range(), c.rangeAfter);
    EXPECT_EQ(strip.model().transport().playhead(), c.playheadAfter);
    EXPECT_EQ(strip.undo().count(), 1) << "one continuous drag is one step";
    EXPECT_EQ(strip.undo().text(0), QStringLiteral("Change Range"));
    EXPECT_TRUE(strip.doc.events("playback.scrubbed").empty()) << "range drags note nothing";
    EXPECT_FALSE(strip.scrubber.dragging().has_value());
  }
}

TEST(RangeScrubber, APlayheadDragHoldsToTheProjectAndNotesOnceWhenItEnds) {
  Strip strip;
  // 300 is more than 10 px from both markers (100 and 400); the band is no marker.
  testing::sendMouse(strip.scrubber, QEvent::MouseButtonPress, 300, Qt::LeftButton);
  EXPECT_EQ(strip.scrubber.dragging(), RangeScrubber::Handle::playhead);
  EXPECT_EQ(strip.model().transport().playhead(), 6 * kSecond) << "a press alone moves the playhead";
  testing::sendMouse(strip.scrubber, QEvent::MouseMove, -40, Qt::LeftButton);
  EXPECT_EQ(strip.model().transport().playhead(), 0);
  testing::sendMouse(strip.scrubber, QEvent::MouseMove, kWidth + 40, Qt::LeftButton);
  EXPECT_EQ(strip.model().transport().playhead(), 10 * kSecond - 1) << "the project's last flick";
  EXPECT_TRUE(strip.doc.events("playback.scrubbed").empty()) << "noted when the drag ends, not before";
  testing::sendMouse(strip.scrubber, QEvent::MouseButtonRelease, kWidth + 40, Qt::NoButton);
  EXPECT_EQ(strip.doc.events("playback.scrubbed"),
            std::vector<std::string>{"playback.scrubbed surface=transport"});
  EXPECT_EQ(strip.range(), std::make_pair(2 * kSecond, 8 * kSecond));
  EXPECT_EQ(strip.undo().count(), 0);

  // A playing preview pauses when the playhead is dragged.
  strip.model().transport().play();
  ASSERT_TRUE(strip.model().transport().isPlaying());
  drag(strip.scrubber, {250});
  EXPECT_FALSE(strip.model().transport().isPlaying());
  EXPECT_EQ(strip.doc.events("playback.scrubbed").size(), 2u);
}

TEST(RangeScrubber, WithoutClipsOrASnapshotEverythingMapsToZero) {
  // No clips: the strip stands for one flick, so only its right edge lies past time 0.
  Strip empty;
  testing::open(empty.model(), testing::projectOf({{"t1", {}}}), &empty.doc.document);
  EXPECT_EQ(empty.model().transport().duration(), 0);
  EXPECT_EQ(empty.scrubber.timeAt(kWidth / 2.0), 0);
  EXPECT_EQ(empty.scrubber.timeAt(kWidth - 1), 0);
  EXPECT_EQ(empty.scrubber.timeAt(kWidth), 1);
  EXPECT_EQ(empty.scrubber.xOf(1), kWidth);
  drag(empty.scrubber, {kWidth});
  EXPECT_EQ(empty.model().transport().playhead(), 0);

  Strip none(false);
  EXPECT_EQ(none.scrubber.accessibleValue(), QStringLiteral("Playhead 00:00.00, range 00:00.00 to 00:00.00"));
  drag(none.scrubber, {300, 450});
  EXPECT_EQ(none.model().transport().playhead(), 0);
}

TEST(RangeScrubber, IsOneAdjustableElementThatStepsAFrame) {
  Strip strip;
  strip.model().transport().seek(Flicks::from(1.5));
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&strip.scrubber);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Scrubber"));
  EXPECT_EQ(element->text(QAccessible::Value),
            QStringLiteral("Playhead 00:01.50, range 00:02.00 to 00:08.00"));
  EXPECT_EQ(element->childCount(), 0);
  element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(strip.model().transport().playhead(), Flicks::from(1.5) + kFrame);
  element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(strip.model().transport().playhead(), Flicks::from(1.5) - kFrame);
}

TEST(RangeScrubber, DrawsTheRangeBetweenItsMarkersUnderThePlayhead) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    Strip strip;
    strip.model().transport().seek(5 * kSecond);  // x = 250
    const QImage picture = testkit::grab(strip.scrubber);
    picture.save(testkit::artefactPath(dark ? "scrubber-dark.png" : "scrubber-light.png"));
    const ZoetraPalette& colors = ZoetraThemeManager::shared().palette();
    const int cy = RangeScrubber::stripHeight / 2;
    const auto at = [&](int x, int y) { return picture.pixelColor(x, y); };
    EXPECT_TRUE(testkit::sameColour(at(100, 1), colors.markerIn())) << "start marker, full height";
    EXPECT_TRUE(testkit::sameColour(at(400, 20), colors.markerOut())) << "end marker, full height";
    EXPECT_TRUE(testkit::sameColour(at(250, 1), colors.playhead())) << "playhead line";
    EXPECT_TRUE(testkit::sameColour(at(253, cy), colors.playhead())) << "playhead knob";
    EXPECT_TRUE(testkit::sameColour(at(150, cy - 2), over(colors.rangeFill(), colors.surface()))) << "band";
    EXPECT_TRUE(testkit::sameColour(at(50, cy - 2), colors.surface())) << "track outside the range";
  }
}

}  // namespace
}  // namespace zoetra
