// Tooltips: the balanced width, the panel's placement, the presenter's owner stack and timing on
// a stepped clock, the attachment's rules, built-in tooltips, and the toolbar item.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GToolbarItem.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Support/WidgetKit.h"

using namespace zoetra;
using testkit::enter;
using testkit::leave;

namespace {

// The presenter's clock and scheduler, stepped by hand.
class SteppedTime {
 public:
  // The initialiser list saves the presenter's real clock and scheduler before the body swaps in
  // the stepped ones. Saving them any later would capture the lambdas below, and the destructor
  // would then leave the shared presenter calling into a dead object.
  SteppedTime() : clock_(presenter().clock()), scheduler_(presenter().scheduler()) {
    presenter().hide();
    presenter().setClock([this] { return now_; });
    presenter().setScheduler([this](int ms, std::function<void()> run) {
      // Jobs store an absolute due time in seconds, so a 600 ms delay asked for at 1000 falls due
      // at 1000.6.
      jobs_.push_back({now_ + ms / 1000.0, std::move(run)});
    });
  }
  // The presenter is shared by the whole process, so a tooltip or an owner left behind by one test
  // would show up in the next. This runs while the stepped clock is still installed.
  ~SteppedTime() {
    presenter().hide();
    // A copy: leaving changes the list.
    const auto owners = presenter().hovered();
    for (const auto& [owner, text] : owners) presenter().leave(owner);
    // The presenter outlives this clock: later tests get the real one back.
    presenter().setClock(clock_);
    presenter().setScheduler(scheduler_);
  }
  static GTooltipPresenter& presenter() { return GTooltipPresenter::shared(); }
  // Moves the clock forward in one go, then runs the due jobs until none is left, including jobs
  // that those jobs schedule. A job therefore sees the time after the whole step, not its own due
  // time, and due jobs run in the order they were queued. step(0) runs just what is already due.
  void step(int milliseconds) {
    now_ += milliseconds / 1000.0;
    for (bool ran = true; ran;) {
      ran = false;
      for (std::size_t i = 0; i < jobs_.size(); ++i) {
        // The slack absorbs rounding: 599 ms and then 1 ms, added as fractions of a second, may
        // land a hair short of the due time computed from 600 ms.
        if (jobs_[i].first > now_ + 1e-9) continue;
        // The job is moved out and erased before it runs, because it may schedule another and so
        // grow the list. The scan then starts again from the front, since the indices may have
        // changed.
        auto run = std::move(jobs_[i].second);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
        run();
        ran = true;
        break;
      }
    }
  }
  // Without a panel nothing can be on screen, so the text counts as empty.
  QString shown() const { return presenter().panel() ? presenter().shownText() : QString(); }

 private:
  GTooltipPresenter::Clock clock_;
  GTooltipPresenter::Scheduler scheduler_;
  // In seconds, while step and the scheduler take milliseconds.
  double now_ = 1000;
  std::vector<std::pair<double, std::function<void()>>> jobs_;
};

// A window with two nested tooltip views, A holding B.
struct Views {
  // A covers x 20 to 319 and y 20 to 219 of the window, so the points near (390, 290) used here
  // and in the tests hit the bare window. B lies wholly inside A, which makes A a hovered ancestor
  // whenever B is entered.
  Views() {
    top.resize(400, 300);
    a = new QWidget(&top);
    a->setGeometry(20, 20, 300, 200);
    b = new QWidget(a);
    b->setGeometry(20, 20, 100, 60);
    GTooltip::attach(*a, QStringLiteral("Outer"), true);
    GTooltip::attach(*b, QStringLiteral("Inner"), true);
    top.show();
    QApplication::setActiveWindow(&top);
    // Inside the window, over neither view: the tests send Enter and Leave themselves.
    QCursor::setPos(top.mapToGlobal(QPoint(390, 290)));
  }
  QWidget top;
  // Both views are children and are deleted by their parents, so these pointers hold as long as
  // the window does.
  QWidget* a;
  QWidget* b;
};

// The application inactive for its lifetime, as the platform reports it when another application
// comes to the front.
class Inactive {
 public:
  Inactive() { set(Qt::ApplicationInactive); }
  ~Inactive() { set(Qt::ApplicationActive); }

 private:
  static void set(Qt::ApplicationState state) {
    // Synchronous delivery means the new state is in force when the constructor returns, with no
    // event loop to spin.
    QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(state,
                                                                                                       true);
  }
};

}  // namespace

TEST(TooltipCard, balancedWidth) {
  const QFont font = GTooltipCard::font();
  const QString shortText = QStringLiteral("Split at the playhead");
  // Text that fits on one line gets its own width, rounded up, plus 2, rather than the full 280.
  EXPECT_EQ(GTooltipCard::balancedWidth(shortText, font, 280),
            std::ceil(QFontMetricsF(font).horizontalAdvance(shortText)) + 2);
  const QString longText =
      QStringLiteral("Exports every frame of the timeline as a looping GIF with the chosen palette");
  const int target = GTooltipCard::lines(longText, font, 280);
  ASSERT_EQ(target, 2);
  const qreal w = GTooltipCard::balancedWidth(longText, font, 280);
  EXPECT_LE(w, 280);
  EXPECT_EQ(GTooltipCard::lines(longText, font, w), target);
  // One pixel less already needs another line, so the width found is the narrowest, to within a
  // pixel, that keeps the line count of the full width.
  EXPECT_GT(GTooltipCard::lines(longText, font, w - 1), target);
}

TEST(TooltipPlacement, belowThePointerFlippedAndShifted) {
  const QRectF area(0, 0, 1920, 1080);
  // The left edge sits 8 to the left of the pointer, 100 - 8 = 92, and the top 14 below it, 100 +
  // 14 = 114.
  EXPECT_EQ(tooltipPanelOrigin({100, 100}, {120, 40}, area, 8), QPointF(92, 114));
  // Below the pointer the panel would end at 1070 + 14 + 40 = 1124, past 1080, so it flips and its
  // bottom edge meets the pointer: 1070 - 40 = 1030.
  EXPECT_EQ(tooltipPanelOrigin({100, 1070}, {120, 40}, area, 8).y(), 1030);
  // Unshifted it would span 1892 to 2012, so it moves left until its right edge meets the area's:
  // 1920 - 120 = 1800.
  EXPECT_EQ(tooltipPanelOrigin({1900, 100}, {120, 40}, area, 8).x(), 1800);
}

TEST(TooltipPresenter, timingAndTheOwnerStack) {
  SteppedTime time;
  Views views;
  enter(*views.a);
  // One millisecond short of the warm-up, then exactly on it, pins the delay from both sides.
  time.step(599);
  EXPECT_EQ(time.shown(), QString()) << "the first tooltip waits 0.6 s";
  time.step(1);
  EXPECT_EQ(time.shown(), QStringLiteral("Outer"));
  QWidget* panel = time.presenter().panel();
  EXPECT_TRUE(panel->isWindow());
  // The panel lies near the pointer, so it must not take mouse events or activation away from the
  // window being hovered.
  EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

  enter(*views.b);
  time.step(0);
  EXPECT_EQ(time.shown(), QStringLiteral("Inner")) << "switching while one shows: the next turn";
  leave(*views.b);
  time.step(0);
  EXPECT_EQ(time.shown(), QStringLiteral("Outer")) << "back to the outer text at once";

  enter(*views.b);
  time.step(0);
  // Leave events may arrive out of order. A goes while B is on top, so only A's entry may be
  // dropped from the stack.
  leave(*views.a);
  time.step(0);
  EXPECT_EQ(time.shown(), QStringLiteral("Inner")) << "the outer leaving first changes nothing";

  // A click takes it down and keeps the owners; within 0.5 s the next show is immediate.
  QTest::mouseClick(&views.top, Qt::LeftButton, {}, QPoint(380, 280));
  EXPECT_EQ(time.shown(), QString());
  // The one owner left is B, since A has already left above.
  EXPECT_EQ(time.presenter().hovered().size(), 1);
  leave(*views.b);
  time.step(300);
  enter(*views.a);
  time.step(0);
  EXPECT_EQ(time.shown(), QStringLiteral("Outer"));
  // After 0.5 s the warm-up applies again.
  QTest::keyClick(&views.top, Qt::Key_A);
  EXPECT_EQ(time.shown(), QString());
  leave(*views.a);
  // 700 ms is past the 0.5 s grace, so the step(0) after entering must show nothing and the full
  // 0.6 s has to pass again.
  time.step(700);
  enter(*views.a);
  time.step(0);
  EXPECT_EQ(time.shown(), QString());
  time.step(600);
  EXPECT_EQ(time.shown(), QStringLiteral("Outer"));
}

TEST(TooltipPresenter, anInactiveApplicationShowsNothing) {
  SteppedTime time;
  Views views;
  {
    Inactive inactive;
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationInactive);
    enter(*views.a);
    // The whole warm-up passes, so an empty result comes from the inactive state and not from a
    // tooltip still waiting.
    time.step(600);
    EXPECT_EQ(time.shown(), QString()) << "a hover over a window in the background";
    enter(*views.b);
    time.step(600);
    EXPECT_EQ(time.shown(), QString());
    // With B gone the presenter would normally fall back to A's text at once, and that path has to
    // respect the inactive state too.
    leave(*views.b);
    time.step(0);
    EXPECT_EQ(time.shown(), QString());
  }
  // Active again: the owners were kept, so the next hover shows after the warm-up.
  leave(*views.a);
  enter(*views.a);
  time.step(600);
  EXPECT_EQ(time.shown(), QStringLiteral("Outer"));
}

TEST(TooltipAttachment, rules) {
  SteppedTime time;
  QWidget top;
  top.resize(300, 200);
  auto* plain = new QWidget(&top);
  EXPECT_EQ(GTooltip::attach(*plain, QString(), true), nullptr) << "empty text attaches nothing";
  EXPECT_EQ(plain->accessibleDescription(), QString());

  auto* outer = new QWidget(&top);
  outer->setGeometry(10, 10, 200, 100);
  GTooltip::attach(*outer, QStringLiteral("Trim the clip"), true);
  EXPECT_EQ(outer->accessibleDescription(), QStringLiteral("Trim the clip"));
  // This button sits inside a view with an attached tooltip, while the next one is a child of the
  // bare window. That difference alone decides whether the built-in "Close" may show.
  auto* icon = new GIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), GButtonRole::ghost,
                               GButtonSize::small, false, {}, outer);
  auto* free = new GIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), GButtonRole::ghost,
                               GButtonSize::small, false, {}, &top);
  free->move(250, 150);
  top.show();
  QApplication::setActiveWindow(&top);
  QCursor::setPos(top.mapToGlobal(QPoint(280, 120)));

  enter(*outer);
  enter(*icon);
  time.step(600);
  EXPECT_EQ(time.shown(), QStringLiteral("Trim the clip")) << "the built-in tooltip stands back";
  leave(*icon);
  leave(*outer);
  enter(*free);
  time.step(600);
  EXPECT_EQ(time.shown(), QStringLiteral("Close"));
  EXPECT_EQ(free->accessibleDescription(), QString()) << "built-in: no hint";

  // Removed while showing: the tooltip goes.
  free->hide();
  // No step comes between hiding and checking, so the removal must happen during hide() itself.
  EXPECT_EQ(time.shown(), QString());
  EXPECT_TRUE(time.presenter().hovered().isEmpty());

  // Interactive false: entering removes the registration and shows nothing.
  enter(*outer);
  EXPECT_EQ(time.presenter().hovered().size(), 1);
  // The property is set on the window, not on the view, so the view has to pick it up from an
  // ancestor when it is entered.
  top.setProperty("zoetraInteractive", false);
  enter(*outer);
  // Longer than the warm-up, so a tooltip that had been scheduled would have appeared by now.
  time.step(700);
  EXPECT_TRUE(time.presenter().hovered().isEmpty());
  EXPECT_EQ(time.shown(), QString());
}

TEST(ToolbarItem, coloursWidthActionAndAccessibility) {
  int runs = 0;
  GToolbarItem item(QStringLiteral("Crop"), QStringLiteral("crop"), false, [&] { ++runs; });
  // 68 is the minimum width; the long title below shows that the item grows beyond it.
  EXPECT_EQ(item.sizeHint().width(), 68);
  GToolbarItem wide(QStringLiteral("A title long enough to pass the minimum"), QStringLiteral("crop"), false,
                    {});
  EXPECT_GT(wide.sizeHint().width(), 68);
  const ZoetraPalette& colours = G::palette();
  EXPECT_EQ(item.color(), colours.textSecondary());
  enter(item);
  EXPECT_EQ(item.color(), colours.textPrimary()) << "reduce motion: at once";
  item.setActive(true);
  // The active colour wins over the hover colour, which is why leaving the item changes nothing
  // afterwards.
  EXPECT_EQ(item.color(), colours.accent());
  leave(item);
  EXPECT_EQ(item.color(), colours.accent());
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&item);
  EXPECT_EQ(element->role(), QAccessible::Button);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Crop"));
  EXPECT_TRUE(element->state().selected);

  // The item has no layout to size it, so it takes its own hint before the click and the grab.
  item.resize(item.sizeHint());
  item.show();
  QTest::mouseClick(&item, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  // The icon's pixels carry the state's colour.
  const QImage active = testkit::grab(item);
  bool accent = false;
  // Looks for the accent in the rows holding the icon. Nearly opaque pixels alone count, because
  // antialiased edges are partly transparent and their colour is less exact.
  for (int y = 4; y < 26; ++y)
    for (int x = 0; x < active.width(); ++x)
      accent = accent || (active.pixelColor(x, y).alpha() > 250 &&
                          testkit::sameColour(active.pixelColor(x, y), colours.accent()));
  EXPECT_TRUE(accent);
  item.setEnabled(false);
  QTest::mouseClick(&item, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  const QImage dim = testkit::grab(item);
  // The most opaque pixel shows the dimming: at 0.4 it should be near 102 of 255, while an
  // undimmed item would reach about 255.
  int maxAlpha = 0;
  for (int y = 0; y < dim.height(); ++y)
    for (int x = 0; x < dim.width(); ++x) maxAlpha = std::max(maxAlpha, dim.pixelColor(x, y).alpha());
  EXPECT_NEAR(maxAlpha / 255.0, 0.4, 0.02);
}

TEST(Tooltip, pictures) {
  SteppedTime time;
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    std::unique_ptr<GComponentShowcase> showcase(GComponentShowcase::makeWindow());
    showcase->show();
    QApplication::setActiveWindow(showcase.get());
    // Shown directly at a point, without an owner or a clock step, so the panel is there as soon
    // as the call returns.
    time.presenter().show(QStringLiteral("Resize the canvas to a preset or your own size"),
                          showcase->mapToGlobal(QPoint(60, 190)));
    QWidget* panel = time.presenter().panel();
    ASSERT_TRUE(panel);
    QImage image = testkit::grab(*showcase);
    QPainter painter(&image);
    // The panel is a window of its own, so grabbing the showcase misses it and it is painted on
    // top at its mapped position. Drawing just the children keeps the panel's window background
    // from covering the picture.
    panel->render(&painter, showcase->mapFromGlobal(panel->pos()), QRegion(), QWidget::DrawChildren);
    painter.end();
    // The card beside the pointer, inside the window, with its words on it.
    const QWidget* card = panel->findChild<GTooltipCard*>();
    ASSERT_NE(card, nullptr);
    // Card and showcase belong to different windows, so the position goes through global
    // coordinates.
    const QRect place(showcase->mapFromGlobal(card->mapToGlobal(QPoint(0, 0))), card->size());
    EXPECT_TRUE(showcase->rect().contains(place));
    EXPECT_TRUE(testkit::writtenIn(image, place));
    EXPECT_TRUE(
        image.save(testkit::artefactPath(QStringLiteral("tooltip-%1.png").arg(dark ? "dark" : "light"))));
    time.presenter().hide();
  }
}

TEST(TooltipPresenter, screenshotHookFiresOnceAndSurvivesClicks) {
  SteppedTime time;
  QWidget top;
  top.resize(400, 300);
  top.show();
  QApplication::setActiveWindow(&top);
  qputenv("ZOETRA_EVIDENCE_TOOLTIP", "Resize");
  {
    QObject gone;
    // A text that does not contain the wanted word must leave the hook armed for the later match.
    time.presenter().evidence(QStringLiteral("Crop the canvas"), &gone);
    EXPECT_FALSE(time.presenter().evidenceShown()) << "not a match";
  }
  auto* owner = new QObject;
  time.presenter().evidence(QStringLiteral("Resize the canvas"), owner);
  time.presenter().evidence(QStringLiteral("Resize again"), owner);
  // 2299 ms and then 1 ms pin the hook's delay at 2.3 s.
  time.step(2299);
  EXPECT_EQ(time.shown(), QString());
  time.step(1);
  EXPECT_EQ(time.shown(), QStringLiteral("Resize the canvas")) << "only the first match fires";
  QTest::mouseClick(&top, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(&top, Qt::Key_A);
  // The same click and key press would take down a hover tooltip; this one has to stay up for the
  // picture.
  EXPECT_EQ(time.shown(), QStringLiteral("Resize the canvas"));
  delete owner;
  // The environment belongs to the process, so later tests would otherwise find the hook switched
  // on.
  qunsetenv("ZOETRA_EVIDENCE_TOOLTIP");
}

TEST(TooltipPresenter, withoutCompositingTheMarginAndShadowGo) {
  SteppedTime time;
  EXPECT_TRUE(GTooltipPresenter::compositingAvailable()) << "offscreen composites itself";
  EXPECT_TRUE(time.presenter().translucent());
  QWidget top;
  top.resize(400, 300);
  top.show();
  for (bool translucent : {true, false}) {
    time.presenter().setTranslucent(translucent);
    time.presenter().show(QStringLiteral("Trim"), top.mapToGlobal(QPoint(40, 40)));
    QWidget* panel = time.presenter().panel();
    ASSERT_TRUE(panel);
    const QWidget* card = panel->findChild<GTooltipCard*>();
    // With translucency the panel is 16 larger than the card in each direction; without it the two
    // are the same size.
    EXPECT_EQ(panel->size() - card->size(), translucent ? QSize(16, 16) : QSize(0, 0));
    EXPECT_EQ(panel->testAttribute(Qt::WA_TranslucentBackground), translucent);
    time.presenter().hide();
  }
  // Put back for later tests, since the setting lives in the shared presenter.
  time.presenter().setTranslucent(true);
}
