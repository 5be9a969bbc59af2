// The scroll strip's arithmetic, drags and accessibility; the slim scroll bars of every scroll area.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <cmath>
#include <limits>

#include "ComponentKit.h"
#include "DesignSystem/Components/GHorizontalScroller.h"
#include "DesignSystem/Components/GScrollerSetup.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

using testkit::colours;

// A caller that keeps the position the strip reports, as the timeline does.
struct Caller {
  double start;
  double visible;
  QList<double> reported;
  // Declared last because its callback uses the members above, which must exist before the strip
  // and outlive it. The callback also holds this, so a Caller must stay where it was built.
  GHorizontalScroller strip;

  // With follows false the caller records each report but never hands the position back, which
  // shows what the strip does on its own.
  Caller(Qt::Orientation axis, double start, double visible, bool follows = true)
      : start(start),
        visible(visible),
        strip(QStringLiteral("Timeline position"), axis, start, visible, [this, follows](double next) {
          reported.append(next);
          if (follows) {
            // The constructor's parameters hide the members of the same name, so the members need
            // this-> here.
            this->start = next;
            strip.setPosition(next, this->visible);
          }
        }) {
    // At a length of 200 and half visible, the knob is 100 long with 100 of travel for a room of
    // 0.5, so one pixel of drag is worth 0.005. The drag tests below rest on this.
    strip.resize(axis == Qt::Horizontal ? QSize(200, 12) : QSize(12, 200));
    strip.show();
    // The pointer may still rest where an earlier strip was.
    testkit::leave(strip);
  }

  // Places a distance along the strip at the middle of its 12 pixel thickness, so the same numbers
  // serve both axes.
  QPoint at(int along) const { return strip.axis() == Qt::Horizontal ? QPoint(along, 6) : QPoint(6, along); }
};

}  // namespace

TEST(ScrollerMetrics, knobTravelRoomAndOffset) {
  struct Case {
    qreal length;
    double start, visible;
    qreal knob, offset, travel;
    double room;
  };
  // In the first row the knob is 200 * 0.5 = 100, which leaves a travel of 100 and a room of 1 -
  // 0.5 = 0.5; the offset is 0.25 / 0.5 * 100 = 50. In the second, 200 * 0.01 = 2 is raised to the
  // least knob of 28, so the travel is 172.
  const Case cases[] = {
      {200, 0.25, 0.5, 100, 50, 100, 0.5},
      {200, 0, 0.01, 28, 0, 172, 0.99},
      // Shorter than the least knob: the knob keeps its length and the travel stays 1.
      {20, 0, 0.5, 28, 0, 1, 0.5},
      // Beyond the room the knob waits at the far end; before 0 at the start.
      {200, 0.9, 0.5, 100, 100, 100, 0.5},
      {200, -0.3, 0.5, 100, 0, 100, 0.5},
      // Everything visible: the room never reaches 0.
      {200, 0, 1.5, 200, 0, 1, 0.0001},
      // Non-finite input reads as start 0 and visible 1.
      {200, notANumber, 0.5, 100, 0, 100, 0.5},
      {200, infinity, 0.5, 100, 0, 100, 0.5},
      {200, 0.25, notANumber, 200, 1, 1, 0.0001},
      {200, 0, -infinity, 200, 0, 1, 0.0001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.start << " " << c.visible);
    // The last argument is the least knob length.
    const ScrollerMetrics m(c.length, c.start, c.visible, 28);
    EXPECT_DOUBLE_EQ(m.knobLength, c.knob);
    EXPECT_DOUBLE_EQ(m.knobOffset, c.offset);
    EXPECT_DOUBLE_EQ(m.travel, c.travel);
    EXPECT_NEAR(m.room, c.room, 1e-12);
  }
}

TEST(ScrollerMetrics, pressesAndDrags) {
  const ScrollerMetrics m(200, 0.25, 0.5, 28);  // knob 50 ... 150
  struct Press {
    qreal at;
    double origin;
  };
  // A press off the knob at 180 would put the knob's start at 180 - 50 = 130, which is 130 / 100 *
  // 0.5 = 0.65 and is cut to the room of 0.5. At 49 the result is -0.005, cut to 0.
  const Press presses[] = {
      {50, 0.25}, {150, 0.25}, {100, 0.25},  // on the knob, both ends included: no move
      {49, 0},                               // just before: centres on the press, clamped at 0
      {180, 0.5},                            // near the end: clamped at the room
      {160, 0.5},
  };
  for (const Press& p : presses) EXPECT_DOUBLE_EQ(m.dragOrigin(p.at), p.origin) << p.at;
  const ScrollerMetrics late(200, 0.5, 0.5, 28);  // knob 100 ... 200
  // Centring the knob on 90 puts its start at 40, and 40 / 100 * 0.5 = 0.2, so this press is not
  // clamped.
  EXPECT_DOUBLE_EQ(late.dragOrigin(90), 0.2);

  // Moving by the travel crosses the whole range and no further.
  const ScrollerMetrics first(200, 0, 0.5, 28);
  // The arguments are the origin at the press and the pixels moved since. Moving 20 from 0.1 adds
  // 20 * 0.5 / 100 = 0.1, the last case below.
  EXPECT_DOUBLE_EQ(first.start(0, 100), 0.5);
  EXPECT_DOUBLE_EQ(first.start(0, 150), 0.5);
  EXPECT_DOUBLE_EQ(first.start(0.25, -100), 0);
  EXPECT_DOUBLE_EQ(first.start(0.1, 20), 0.2);
}

TEST(ScrollerMetrics, percentAndPaging) {
  struct Percent {
    double start, visible;
    qint64 percent;
  };
  // The percentage is the start over the room: 0.25 / 0.5 gives 50. It is not cut at 100. With
  // visible read as 1 the room is 0.0001, so 0.25 becomes 250000. The last row is held at 9.0e18
  // so that the result still fits a qint64.
  const Percent percents[] = {
      {0.25, 0.5, 50},
      {0.125, 0, 13},  // halves away from zero
      {-0.125, 0, -13},
      {0.9, 0.5, 180},  // beyond the room
      {notANumber, 0.5, 0},
      {-infinity, 0.5, 0},
      {0.25, notANumber, 250000},  // visible 1: the least room
      {1e300, 0.5, static_cast<qint64>(9.0e18)},
  };
  for (const Percent& p : percents)
    EXPECT_EQ(ScrollerMetrics::percent(p.start, p.visible), p.percent) << p.start << " " << p.visible;

  double start = 0;
  QList<double> forward;
  // A page is 0.8 of the visible part, here 0.24. The third step would reach 0.72 but stops at 1 -
  // 0.3 = 0.7, and the fourth stays there.
  for (int i = 0; i < 4; ++i) forward.append(start = ScrollerMetrics::paged(start, 0.3, true));
  ASSERT_EQ(forward.size(), 4);
  EXPECT_DOUBLE_EQ(forward[0], 0.24);
  EXPECT_DOUBLE_EQ(forward[1], 0.48);
  EXPECT_DOUBLE_EQ(forward[2], 0.7);
  EXPECT_DOUBLE_EQ(forward[3], 0.7);
  EXPECT_DOUBLE_EQ(ScrollerMetrics::paged(0.1, 0.3, false), 0);
  // The upper limit wins when nothing is left to scroll.
  EXPECT_DOUBLE_EQ(ScrollerMetrics::paged(0.5, 1.2, true), -0.2);
  // A start that is not a number pages from 0.
  EXPECT_DOUBLE_EQ(ScrollerMetrics::paged(notANumber, 0.3, true), 0.24);
}

TEST(HorizontalScroller, pressOffTheKnobJumpsThenTheKnobFollows) {
  for (Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
    Caller caller(axis, 0.25, 0.5);
    // The knob covers 50 to 150, so 180 is off it. Centring there is cut to 0.5, and the press
    // alone reports that once.
    QTest::mousePress(&caller.strip, Qt::LeftButton, {}, caller.at(180));
    ASSERT_EQ(caller.reported.size(), 1);
    EXPECT_DOUBLE_EQ(caller.reported[0], 0.5);
    EXPECT_TRUE(caller.strip.active());
    // Fifty pixels back from the press is 0.25 less than the origin of 0.5. The later move to -100
    // would go below 0 and is clamped.
    QTest::mouseMove(&caller.strip, caller.at(130));
    EXPECT_DOUBLE_EQ(caller.reported.last(), 0.25);
    QTest::mouseMove(&caller.strip, caller.at(-100));
    EXPECT_DOUBLE_EQ(caller.reported.last(), 0);
    QTest::mouseRelease(&caller.strip, Qt::LeftButton, {}, caller.at(-100));
    // The release happens outside the strip, and the leave event clears any hover, so the strip
    // must be idle before the knob is measured.
    testkit::leave(caller.strip);
    EXPECT_FALSE(caller.strip.active());
    // The knob has followed to the start of the strip, and 3.5 is the margin beside it at its idle
    // thickness.
    EXPECT_EQ(caller.strip.knobRect().topLeft(),
              QPointF(axis == Qt::Horizontal ? 0 : 3.5, axis == Qt::Horizontal ? 3.5 : 0));
  }
}

TEST(HorizontalScroller, pressOnTheKnobKeepsTheStartAndDragsWithThePointer) {
  Caller caller(Qt::Horizontal, 0.25, 0.5);
  // 150 is the far end of the knob and still belongs to it, so the start is reported unchanged
  // rather than centred on the press.
  QTest::mousePress(&caller.strip, Qt::LeftButton, {}, caller.at(150));
  EXPECT_EQ(caller.reported, QList<double>({0.25}));
  EXPECT_EQ(caller.strip.knobRect().height(), GHorizontalScroller::activeKnob);
  QTest::mouseMove(&caller.strip, caller.at(170));
  // Twenty pixels at 0.005 each, added to the origin of 0.25. At 400 the sum is beyond the room
  // and stops at 0.5.
  EXPECT_DOUBLE_EQ(caller.reported.last(), 0.35);
  QTest::mouseMove(&caller.strip, caller.at(400));
  EXPECT_DOUBLE_EQ(caller.reported.last(), 0.5);
  QTest::mouseRelease(&caller.strip, Qt::LeftButton, {}, caller.at(400));
  testkit::leave(caller.strip);
  // A start of 0.5 uses up the whole room, so the knob sits at the end of its travel, from 100 to
  // 200.
  EXPECT_EQ(caller.strip.knobRect(), QRectF(100, 3.5, 100, GHorizontalScroller::idleKnob));
}

TEST(HorizontalScroller, neverMovesByItself) {
  Caller caller(Qt::Horizontal, 0.25, 0.5, false);
  const QRectF before = caller.strip.knobRect();
  QTest::mousePress(&caller.strip, Qt::LeftButton, {}, caller.at(190));
  // The drag counts from the origin set by the press, not from the strip's own position, which is
  // still 0.25 here: 0.5 - 40 * 0.005 = 0.3. The release adds no report.
  QTest::mouseMove(&caller.strip, caller.at(150));
  QTest::mouseRelease(&caller.strip, Qt::LeftButton, {}, caller.at(150));
  testkit::leave(caller.strip);
  ASSERT_EQ(caller.reported.size(), 2);
  EXPECT_DOUBLE_EQ(caller.reported[0], 0.5);
  EXPECT_DOUBLE_EQ(caller.reported[1], 0.3);
  EXPECT_EQ(caller.strip.knobRect(), before);
}

TEST(HorizontalScroller, everythingVisibleIsInert) {
  // The small remainder of 0.001 already counts as everything visible, so there is no knob, and
  // neither the pointer nor the accessibility actions report anything.
  Caller caller(Qt::Horizontal, 0, 0.999);
  EXPECT_TRUE(caller.strip.knobRect().isEmpty());
  EXPECT_EQ(caller.strip.opacity(), 0.4);
  QTest::mousePress(&caller.strip, Qt::LeftButton, {}, caller.at(150));
  QTest::mouseMove(&caller.strip, caller.at(20));
  QTest::mouseRelease(&caller.strip, Qt::LeftButton, {}, caller.at(20));
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&caller.strip);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Everything is visible"));
  element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_TRUE(caller.reported.isEmpty());
  // The middle of the strip is fully clear: no knob is painted.
  EXPECT_EQ(testkit::grab(caller.strip).pixelColor(100, 6).alpha(), 0);
}

TEST(HorizontalScroller, accessibilityReadsThePercentAndPages) {
  Caller caller(Qt::Horizontal, 0.25, 0.5);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&caller.strip);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->role(), QAccessible::ScrollBar);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Timeline position"));
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("50 percent"));
  // A page is 0.8 * 0.5 = 0.4, more than the 0.25 available, so paging back stops at 0.
  element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(caller.reported, QList<double>({0}));
  element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  // From 0 one page leads to 0.4, which is 0.4 / 0.5 = 80 percent of the room. The text reads that
  // because the caller has handed the new position back.
  EXPECT_DOUBLE_EQ(caller.reported.last(), 0.4);
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("80 percent"));
  // A caller's non-finite start reads as the beginning.
  caller.strip.setPosition(notANumber, 0.5);
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("0 percent"));
}

TEST(HorizontalScroller, hoverWidensTheKnobInTheAccent) {
  Caller caller(Qt::Horizontal, 0, 0.5);
  // Takes a new picture on each call. The knob runs from 0 to 100, so the point lies in its middle
  // in both the idle and the wide state.
  const auto probe = [&] { return testkit::grab(caller.strip).pixelColor(50, 6); };
  EXPECT_TRUE(testkit::sameColour(probe(), G::withAlpha(colours().textMuted(), 0.4)));
  EXPECT_EQ(caller.strip.knobRect().height(), GHorizontalScroller::idleKnob);
  testkit::enter(caller.strip);
  EXPECT_TRUE(testkit::sameColour(probe(), G::withAlpha(colours().accent(), 0.7)));
  EXPECT_EQ(caller.strip.knobRect().height(), GHorizontalScroller::activeKnob);
  testkit::leave(caller.strip);
  EXPECT_FALSE(caller.strip.active());
}

// ---- Slim scroll bars

namespace {

// A scroll area with more content than room in both directions.
struct Area {
  // Declared before the area, which is created as its child and is destroyed with it.
  QWidget window;
  QScrollArea* area;

  Area() : area(new QScrollArea(&window)) {
    auto* content = new QWidget;
    content->resize(600, 600);
    // The area takes ownership of the content.
    area->setWidget(content);
    area->setGeometry(0, 0, 200, 200);
    window.resize(200, 200);
    window.show();
    // Delivers the pending layout events, so the bars have their geometry before a test measures
    // them.
    QCoreApplication::sendPostedEvents();
  }

  // The knob's thickness across the bar at the middle of the knob, and its colour there.
  static std::pair<int, QColor> knob(QScrollBar& bar) {
    const QImage image = testkit::grab(bar);
    const bool vertical = bar.orientation() == Qt::Vertical;
    // Filled by hand because the bar's own initStyleOption is protected. The slider rectangle
    // depends on the range, page step and position copied here.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    // initFrom does not set this flag, so a horizontal bar needs it added.
    if (!vertical) option.state |= QStyle::State_Horizontal;
    const QRect slider =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    const QPoint middle = slider.center();
    int thickness = 0;
    QColor colour;
    for (int across = 0; across < (vertical ? image.width() : image.height()); ++across) {
      const QColor pixel =
          vertical ? image.pixelColor(across, middle.y()) : image.pixelColor(middle.x(), across);
      // Nearly clear pixels are left out of the thickness. The colour is that of the last pixel
      // counted.
      if (pixel.alpha() > 20) {
        ++thickness;
        colour = pixel;
      }
    }
    return {thickness, colour};
  }
};

// Sets the attribute from which Qt derives the mouse-over state of a style option, without moving
// a pointer. It stays set until it is switched off again.
void hover(QScrollBar& bar, bool on) {
  bar.setAttribute(Qt::WA_UnderMouse, on);
  bar.update();
}

}  // namespace

TEST(SlimScrollers, configureOnceMakesEveryAreaSlimAndOverlaid) {
  GScrollerSetup::configure();
  QStyle* installed = QApplication::style();
  ASSERT_NE(qobject_cast<GSlimScrollerStyle*>(installed), nullptr);
  // A second call must keep the installed style and not wrap it in another one. The later tests
  // rely on this, as each calls configure for itself.
  GScrollerSetup::configure();
  EXPECT_EQ(QApplication::style(), installed);
  // The slim style sits directly on Fusion, not on another slim style.
  EXPECT_EQ(qobject_cast<GSlimScrollerStyle*>(qobject_cast<QProxyStyle*>(installed)->baseStyle()), nullptr);
  EXPECT_EQ(qobject_cast<QProxyStyle*>(installed)->baseStyle()->name().toLower(), QStringLiteral("fusion"));
  // Made after the set-up, as every later window is.
  Area later;
  QScrollBar& bar = *later.area->verticalScrollBar();
  EXPECT_TRUE(bar.isVisible());
  EXPECT_EQ(bar.width(), GSlimScrollerStyle::extent);
  // Laid over the content: the viewport keeps the whole width and height.
  EXPECT_EQ(later.area->viewport()->width(), 200 - 2 * later.area->frameWidth());
  EXPECT_EQ(later.area->viewport()->height(), 200 - 2 * later.area->frameWidth());
  // No groove: the bar is clear away from its knob.
  const QImage image = testkit::grab(bar);
  // The area is scrolled to the top and shows a third of its content, so the knob is well away
  // from this point near the bottom.
  EXPECT_EQ(image.pixelColor(4, image.height() - 12).alpha(), 0);
}

TEST(SlimScrollers, hoverInTheActiveWindowWidensAndColoursTheKnob) {
  GScrollerSetup::configure();
  Area area;
  // Hover only counts in the active window, so the test has to wait until this one really is
  // active.
  QApplication::setActiveWindow(&area.window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&area.window));
  const QColor idle = G::withAlpha(colours().textMuted(), 0.4);
  const QColor hovered = G::withAlpha(colours().accent(), 0.7);
  struct Case {
    QScrollBar* bar;
    int idle, hovered;
  };
  // The two bars have different thicknesses, but each gains 2 pixels under the pointer.
  for (const Case& c :
       {Case{area.area->verticalScrollBar(), 4, 6}, Case{area.area->horizontalScrollBar(), 2, 4}}) {
    SCOPED_TRACE(c.bar->orientation() == Qt::Vertical ? "vertical" : "horizontal");
    auto [thickness, colour] = Area::knob(*c.bar);
    EXPECT_EQ(thickness, c.idle);
    EXPECT_TRUE(testkit::sameColour(colour, idle));
    hover(*c.bar, true);
    std::tie(thickness, colour) = Area::knob(*c.bar);
    EXPECT_EQ(thickness, c.hovered);
    EXPECT_TRUE(testkit::sameColour(colour, hovered));
    hover(*c.bar, false);
    std::tie(thickness, colour) = Area::knob(*c.bar);
    EXPECT_EQ(thickness, c.idle);
  }

  // The same pointer over a window in the background changes nothing.
  QWidget other;
  other.show();
  // Activating another window puts the first one in the background, where the hovered bar has to
  // keep its idle thickness and colour.
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QScrollBar& bar = *area.area->verticalScrollBar();
  hover(bar, true);
  const auto [thickness, colour] = Area::knob(bar);
  EXPECT_EQ(thickness, 4);
  EXPECT_TRUE(testkit::sameColour(colour, idle));
}

TEST(SlimScrollers, themeChangeRepaintsTheBarsInTheNewColours) {
  GScrollerSetup::configure();
  Area area;
  QScrollBar& bar = *area.area->verticalScrollBar();
  // Lets the first paints of the new window pass before the counter is installed, so that they are
  // not taken for the theme change.
  QCoreApplication::processEvents();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      // False lets the event go on to the bar, which still paints as usual.
      return false;
    }
  } counter;
  bar.installEventFilter(&counter);
  {
    testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
    QCoreApplication::processEvents();
    // Read before Area::knob takes its picture of the bar, which could cause a paint of its own.
    EXPECT_GT(counter.paints, 0);
    // The expected colour is looked up inside the scope, so it comes from the theme that is active
    // now.
    EXPECT_TRUE(testkit::sameColour(Area::knob(bar).second, G::withAlpha(colours().textMuted(), 0.4)));
  }
  bar.removeEventFilter(&counter);
}
