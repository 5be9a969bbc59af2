// The area selector: drags at both scales, the minimum and the edges, the keys, the toolbar's
// place, and what its outcome starts or notes; pictures with and without a selection.
#include "Views/Capture/AreaSelector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "Capture/Portal/ScreenShare.h"
#include "CaptureKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"
#include "Views/Capture/AreaSelectorView.h"

namespace zoetra {
namespace {

using testkit::CaptureRig;

// The event goes through sendEvent, so the view has handled it by the time this returns and a test
// can check the result on the next line. The position is in the view's own coordinates, and
// `buttons` is what is still held after the event: the left button for a press or move, none for a
// release.
void send(QWidget& view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&view, &event);
}

// Two moves, one halfway and one at the end, come between press and release, as from a real
// pointer. They are sent even when both ends are the same point, so a click made this way also
// goes through the view's move handling.
void drag(QWidget& view, QPointF from, QPointF to) {
  send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(view, QEvent::MouseMove, to, Qt::LeftButton);
  send(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Whether the view took the key.
bool key(QWidget& view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // A key event starts out accepted, so a false result means the view's handler let the key pass
  // on.
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&view, &event);
  return event.isAccepted();
}

// The count tells an outcome that has not come from one that came without an area, since `rect` is
// empty in both cases.
struct Outcome {
  int calls = 0;
  std::optional<QRectF> rect;
};

// The callback holds `outcome` by reference, so the Outcome must be declared before the view and
// outlive it. The defaults are one pixel to the point on an 800 × 600 screen.
std::unique_ptr<AreaSelectorView> makeView(Outcome& outcome, qreal scale = 1, QSizeF size = {800, 600}) {
  auto view = std::make_unique<AreaSelectorView>(size, scale, [&outcome](std::optional<QRectF> rect) {
    ++outcome.calls;
    outcome.rect = rect;
  });
  // A child of a hidden widget is never visible, so the toolbar checks need the view itself shown.
  view->show();
  return view;
}

TEST(AreaSelectorTest, DragsMakeSnappedSelectionsHeldToTheMinimumAndTheScreen) {
  Outcome outcome;
  auto view = makeView(outcome);
  drag(*view, {10, 10}, {10, 10});
  EXPECT_FALSE(view->selection());
  drag(*view, {10, 10}, {11.5, 10});
  EXPECT_FALSE(view->selection()) << "a drag under 2 points is a click";
  // The raw drag is 101 × 75 points. At scale 1 these are also pixels, and both odd sides come
  // down to even numbers, 100 × 74, with the corner staying at (10, 10).
  drag(*view, {10, 10}, {111, 85});
  ASSERT_TRUE(view->selection());
  EXPECT_EQ(*view->selection(), QRectF(10, 10, 100, 74));
  EXPECT_EQ(view->sizeLabel(), "100 × 74");
  EXPECT_TRUE(view->toolbar().isVisible());
  // This drag is 10 wide and 100 tall. One short side is enough to refuse it, and the earlier
  // selection comes back instead of being cleared.
  drag(*view, {300, 300}, {310, 400});
  EXPECT_EQ(*view->selection(), QRectF(10, 10, 100, 74)) << "a side under 16 keeps the last selection";
  // The raw drag would be 250 × 220 and end at (950, 720). Cut at 800 × 600 it keeps 100 × 100
  // from its start, so the far corner is held to the edge and the selection is not shifted back.
  drag(*view, {700, 500}, {950, 720});
  EXPECT_EQ(*view->selection(), QRectF(700, 500, 100, 100)) << "clamped to the screen";
  // Drags only change the selection. The callback waits for a confirmation or a cancel.
  EXPECT_EQ(outcome.calls, 0);

  Outcome retina;
  auto doubled = makeView(retina, 2);
  // The same drag at scale 2 covers 202 × 150 pixels, already even, so the odd 101 × 75 points
  // stand. The rounding is therefore done in pixels, not points, and the label counts pixels too.
  drag(*doubled, {10, 10}, {111, 85});
  ASSERT_TRUE(doubled->selection());
  EXPECT_EQ(doubled->selection()->size(), QSizeF(101, 75));
  EXPECT_EQ(doubled->sizeLabel(), "202 × 150");
}

TEST(AreaSelectorTest, KeysNudgeConfirmAndCancel) {
  Outcome outcome;
  auto view = makeView(outcome);
  EXPECT_FALSE(key(*view, Qt::Key_Right)) << "arrows pass on without a selection";
  EXPECT_FALSE(key(*view, Qt::Key_Up, Qt::ShiftModifier));
  EXPECT_TRUE(key(*view, Qt::Key_Return)) << "Return is taken without a selection";
  // Taking Return and reporting an outcome are separate: with nothing selected the key is used up
  // but nothing is confirmed.
  EXPECT_EQ(outcome.calls, 0);

  view->setSelection(QRectF(695, 100, 100, 50));
  // With Shift an arrow moves ten points: 695 + 10 is 705, but a 100-wide area on an 800-wide
  // screen can start no further right than 700.
  EXPECT_TRUE(key(*view, Qt::Key_Right, Qt::ShiftModifier));
  EXPECT_EQ(*view->selection(), QRectF(700, 100, 100, 50)) << "five points from the edge stops at it";
  EXPECT_TRUE(key(*view, Qt::Key_Up));
  EXPECT_TRUE(key(*view, Qt::Key_Left, Qt::ShiftModifier));
  // Without Shift the step is one point, so Up takes y from 100 to 99. Shift with Left takes x
  // from 700 to 690. The size stays the same throughout.
  EXPECT_EQ(*view->selection(), QRectF(690, 99, 100, 50));
  EXPECT_TRUE(key(*view, Qt::Key_Return));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.rect, QRectF(690, 99, 100, 50));
  // Escape is still taken after the confirmation, but it neither calls back again nor overwrites
  // the confirmed area.
  EXPECT_TRUE(key(*view, Qt::Key_Escape));
  EXPECT_EQ(outcome.calls, 1) << "the outcome comes once";

  // Without a pointer: Ctrl+A selects the whole screen, which the arrows cannot move.
  Outcome whole;
  // The odd width of 801 is chosen for scale 2, where it makes 1602 pixels. That is even, so the
  // whole screen can be selected without losing a column.
  auto keyboard = makeView(whole, 2, {801, 600});
  EXPECT_TRUE(key(*keyboard, Qt::Key_A, Qt::ControlModifier));
  ASSERT_TRUE(keyboard->selection());
  EXPECT_EQ(*keyboard->selection(), QRectF(0, 0, 801, 600));
  EXPECT_EQ(keyboard->sizeLabel(), "1602 × 1200");
  // The arrow is taken although it has no room to move the area, unlike an arrow pressed with no
  // selection at all.
  EXPECT_TRUE(key(*keyboard, Qt::Key_Left, Qt::ShiftModifier));
  EXPECT_EQ(*keyboard->selection(), QRectF(0, 0, 801, 600));
  EXPECT_TRUE(key(*keyboard, Qt::Key_Return));
  EXPECT_EQ(whole.rect, QRectF(0, 0, 801, 600));

  Outcome cancelled;
  auto other = makeView(cancelled);
  // Cancelling needs no selection: the callback comes once, with an empty rectangle.
  key(*other, Qt::Key_Escape);
  EXPECT_EQ(cancelled.calls, 1);
  EXPECT_FALSE(cancelled.rect);
}

TEST(AreaSelectorTest, TheToolbarSitsBelowAboveOrAtTheTop) {
  const QSizeF screen(1000, 800);
  struct Case {
    const char* name;
    QRectF selection;
    QPointF expected;
  };
  // Below, the toolbar starts 8 under the area: 100 + 100 + 8 = 208. Above, it starts 52 over the
  // area's top: 600 - 52 = 548. With no room on either side it goes to 8 from the screen's top.
  // Its x follows the area's left edge but stops at 1000 - 320 = 680.
  const std::vector<Case> cases = {
      {"below", {100, 100, 200, 100}, {100, 208}},
      {"above near the bottom", {100, 600, 200, 140}, {100, 548}},
      {"at 8 when it fills the height", {100, 0, 200, 800}, {100, 8}},
      {"kept 320 from the right edge", {900, 100, 100, 100}, {680, 208}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AreaSelectorView::toolbarPosition(c.selection, screen), c.expected);
  }
  Outcome outcome;
  auto view = makeView(outcome, 1, screen);
  // The cases above test the calculation alone; this checks that a live view puts its toolbar
  // where the calculation says.
  view->setSelection(QRectF(100, 600, 200, 140));
  EXPECT_EQ(view->toolbar().pos(), QPoint(100, 548));
  EXPECT_EQ(view->recordButton().title(), "Record");
  EXPECT_EQ(view->cancelButton().title(), "Cancel");
}

TEST(AreaSelectorTest, TheOverlayRecordsOnItsDisplayOrNotesTheCancel) {
  CaptureRig rig;
  auto coordinator = rig.make();
  // Every screen gets the same made-up display number, which must turn up again in the recorder's
  // source at the end of the test.
  const auto display = [](const QScreen*) { return std::optional<uint32_t>(417); };

  AreaSelector::show(*coordinator, display);
  AreaSelectorView* view = AreaSelector::current();
  ASSERT_NE(view, nullptr);
  // The overlay covers the whole primary screen, so points in the view can serve as points on that
  // display.
  EXPECT_EQ(view->geometry(), QGuiApplication::primaryScreen()->geometry());
  EXPECT_TRUE(view->windowFlags() & Qt::X11BypassWindowManagerHint);
  EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(view->accessibleName(), "Choose the area to record");
  // A second overlay replaces the first.
  QPointer<AreaSelectorView> first(view);
  AreaSelector::show(*coordinator, display);
  ASSERT_NE(AreaSelector::current(), nullptr);
  EXPECT_NE(AreaSelector::current(), first.data());
  // The first overlay may be deleted at once or only hidden until a later deletion. The QPointer
  // becomes null in the former case, so both are accepted.
  EXPECT_TRUE(!first || !first->isVisible());
  // Being replaced is not a cancel, so nothing is noted for the first overlay.
  EXPECT_TRUE(rig.sink->delivered().empty());

  // Escape takes the overlay away and notes exactly one event, and no recorder source is ever
  // asked for.
  key(*AreaSelector::current(), Qt::Key_Escape);
  EXPECT_EQ(AreaSelector::current(), nullptr);
  const auto cancelled = rig.events(QStringLiteral("recording.cancelled"));
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(CaptureRig::text(cancelled[0], QStringLiteral("source")), "area");
  EXPECT_EQ(CaptureRig::text(cancelled[0], QStringLiteral("stage")), "select_area");
  EXPECT_TRUE(rig.sources.empty());

  AreaSelector::show(*coordinator, display);
  // The pointer is fetched again because the old one belongs to an overlay that has been replaced.
  view = AreaSelector::current();
  ASSERT_NE(view, nullptr);
  drag(*view, {40, 60}, {340, 260});
  QTest::mouseClick(&view->recordButton(), Qt::LeftButton);
  EXPECT_EQ(AreaSelector::current(), nullptr);
  // The click closes the overlay at once, but the recording starts later, so the sources are read
  // only after the coordinator has reached its recording state.
  CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator); });
  ASSERT_EQ(rig.sources.size(), 1u);
  const auto* area = std::get_if<ScreenRecorder::Area>(&rig.sources[0]);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->displayID, 417u);
  // From (40, 60) to (340, 260) is 300 × 200, both even, so snapping leaves the dragged area as it
  // was.
  EXPECT_EQ(area->rect, QRectF(40, 60, 300, 200));
  coordinator->cancel();
}

// A red picture through a sharing of its own, and the next token in the series the first question's
// token began; each question kept in `asked`, each sharing in `shares`.
QCoro::Task<SharedScreenStill> redStill(std::vector<ScreenCastPortal::Request>* asked,
                                        std::vector<std::weak_ptr<ScreenShare>>* shares,
                                        ScreenCastPortal::Request ask) {
  // The question is stored before the token is made, so the first call sees a size of 1 and gives
  // token-2, and the second gives token-3.
  asked->push_back(ask);
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  auto share = std::make_shared<ScreenShare>();
  // Only a weak pointer is kept. The list must not hold the sharing alive, since the tests read
  // `expired()` to learn whether the coordinator has let it go.
  shares->push_back(share);
  co_return SharedScreenStill{picture, QStringLiteral("token-%1").arg(asked->size() + 1), share};
}

// A rig whose desktop shares the screen, with token-1 already stored for DP-1 as if from an
// earlier sharing. The still callback captures `this` and writes to the two lists, so the object
// must stay where it was built.
struct StillRig {
  StillRig() {
    rig.sharesScreen = true;
    rig.takeStill = [this](ScreenCastPortal::Request ask, SharedDisplay,
                           std::function<void(const QString&)>) {
      return redStill(&asked, &shares, std::move(ask));
    };
    rig.store->setString(QStringLiteral("sharedScreenToken.DP-1"), QStringLiteral("token-1"));
  }
  CaptureRig rig;
  std::vector<ScreenCastPortal::Request> asked;
  std::vector<std::weak_ptr<ScreenShare>> shares;
  const SharedDisplay display{QStringLiteral("DP-1"), QRectF(0, 0, 800, 600)};
};

// Where the desktop shares the screen, the selector's picture is asked for without the pointer,
// which the person's own pointer would otherwise meet as a second arrow, with the token kept from
// before. A recording that hides the pointer too takes that sharing over: the desktop is asked once
// and the token it gave is kept for the next time, not spent. One that shows the pointer asks for a
// sharing of its own with that token, since a sharing draws the pointer or not for its whole life.
TEST(AreaSelectorTest, TheStillOfASharedScreenIsTakenWithoutThePointerAndHandedOnWhereItMatches) {
  for (const bool showsCursor : {false, true}) {
    SCOPED_TRACE(showsCursor ? "the recording shows the pointer" : "the recording hides the pointer");
    StillRig still;
    auto coordinator = still.rig.make([&](CaptureSettings& s) { s.showsCursor = showsCursor; });
    // waitFor runs the event loop until the coroutine ends, so the question and the sharing are
    // both recorded when the next lines read them.
    const QImage picture = QCoro::waitFor(coordinator->stillOfSharedScreen(still.display));
    EXPECT_EQ(picture.pixel(3, 3), QColor(Qt::red).rgb());
    ASSERT_EQ(still.asked.size(), 1u);
    EXPECT_EQ(still.asked[0].restoreToken, "token-1");
    EXPECT_FALSE(still.asked[0].windows);
    EXPECT_FALSE(still.asked[0].cursor) << "the still would show a pointer that is not there";

    // Taken after the still and before the recording is asked for: `cleanSince` may be no earlier
    // than this, or frames from the time of the selection would count as clean.
    const auto before = std::chrono::steady_clock::now();
    coordinator->recordSharedArea(still.display, QRectF(0, 0, 400, 300));
    CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator); });
    ASSERT_EQ(still.rig.sources.size(), 1u);
    const auto* shared = std::get_if<ScreenRecorder::Shared>(&still.rig.sources[0]);
    ASSERT_NE(shared, nullptr);
    // Token-1 was spent on the still, which gave token-2. A recording with the pointer must ask
    // with token-2, while one without it asks nothing and leaves token-2 in the store.
    if (showsCursor) {
      EXPECT_TRUE(still.shares[0].expired()) << "a sharing without the pointer was kept";
      ASSERT_EQ(still.rig.shareRequests.size(), 1u);
      EXPECT_EQ(still.rig.shareRequests[0].restoreToken, "token-2");
      EXPECT_TRUE(still.rig.shareRequests[0].cursor);
    } else {
      EXPECT_TRUE(still.rig.shareRequests.empty()) << "the desktop was asked again for the recording";
      // The recorder must get the very same sharing object, not another one of the same display.
      EXPECT_EQ(shared->share, still.shares[0].lock());
      ASSERT_TRUE(shared->cleanSince.has_value()) << "a picture of the selection could start the movie";
      EXPECT_GE(*shared->cleanSince, before);
      EXPECT_EQ(still.rig.store->string(QStringLiteral("sharedScreenToken.DP-1")), "token-2");
    }
    coordinator->cancel();
  }
}

// A still's sharing ends with its selection: cancelled, or an area of another display recorded
// (which asks the desktop for that display).
TEST(AreaSelectorTest, AStillsSharingEndsWithItsSelection) {
  StillRig still;
  auto coordinator = still.rig.make([](CaptureSettings& s) { s.showsCursor = false; });
  QCoro::waitFor(coordinator->stillOfSharedScreen(still.display));
  // Between the still and the end of the selection the sharing has to stay alive, or there would
  // be nothing to hand over to a recording.
  ASSERT_FALSE(still.shares.at(0).expired());
  // Zero is still a display number here. Only an empty optional keeps the overlay from showing.
  AreaSelector::show(*coordinator, [](const QScreen*) { return std::optional<uint32_t>(0); });
  ASSERT_NE(AreaSelector::current(), nullptr);
  key(*AreaSelector::current(), Qt::Key_Escape);
  EXPECT_TRUE(still.shares[0].expired()) << "the selection was cancelled, the desktop still shares";

  QCoro::waitFor(coordinator->stillOfSharedScreen(still.display));
  // The still was of DP-1 and the area is on DP-2, so the names do not match: the second sharing
  // is dropped and the desktop is asked once, for DP-2.
  coordinator->recordSharedArea({QStringLiteral("DP-2"), QRectF(800, 0, 800, 600)}, QRectF(0, 0, 400, 300));
  CaptureRig::waitFor([&] { return CaptureRig::in<CaptureCoordinator::Recording>(*coordinator); });
  EXPECT_TRUE(still.shares.at(1).expired()) << "another display's sharing was kept";
  EXPECT_EQ(still.rig.shareRequests.size(), 1u);
  coordinator->cancel();
}

// The lookup gives no display number, so no overlay is made, and this is not noted as a cancelled
// recording either.
TEST(AreaSelectorTest, AScreenWithoutADisplayShowsAndNotesNothing) {
  CaptureRig rig;
  auto coordinator = rig.make();
  AreaSelector::show(*coordinator, [](const QScreen*) { return std::optional<uint32_t>(); });
  EXPECT_EQ(AreaSelector::current(), nullptr);
  EXPECT_TRUE(rig.sink->delivered().empty());
}

// In both themes: the screen's still under the theme's veil with the hint in the middle; once an
// area is chosen, the area plain inside an accent border and its toolbar whole below it.
TEST(AreaSelectorTest, PicturesWithAndWithoutASelection) {
  for (bool dark : {false, true}) {
    // The theme is switched before the palette is read, so the expected colours belong to the
    // theme of this round.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
    const QColor screen(90, 140, 200);
    QImage still(800, 600, QImage::Format_RGB32);
    still.fill(screen);
    QImage veiled(1, 1, QImage::Format_RGB32);
    veiled.fill(screen);
    // The expected colour is blended by Qt itself on one pixel, so it is rounded as painting
    // rounds it. The painter is a temporary that ends with this statement, before the pixel is
    // read.
    QPainter(&veiled).fillRect(veiled.rect(),
                               G::withAlpha(palette.canvasBackdrop(), AreaSelectorView::dimming));
    Outcome outcome;
    AreaSelectorView view(
        QSizeF(800, 600), 1, [&](std::optional<QRectF>) { ++outcome.calls; }, still);
    view.show();
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const QImage empty = testkit::grab(view);
    empty.save(testkit::artefactPath(QStringLiteral("area-empty-%1.png").arg(suffix)));
    EXPECT_TRUE(testkit::sameColour(empty.pixelColor(20, 20), veiled.pixelColor(0, 0)));
    // Both rectangles are centred on (400, 300), the middle of the view: the larger looks for the
    // hint's surface and the smaller for ink on it.
    EXPECT_TRUE(testkit::showsColour(empty, QRect(360, 280, 81, 41), palette.surfaceElevated()))
        << "the hint";
    EXPECT_TRUE(testkit::inkIn(empty, QRect(380, 294, 41, 13), palette.surfaceElevated())) << "its text";

    view.setSelection(QRectF(120, 100, 400, 240));
    const QImage selected = testkit::grab(view);
    selected.save(testkit::artefactPath(QStringLiteral("area-selected-%1.png").arg(suffix)));
    EXPECT_TRUE(testkit::sameColour(selected.pixelColor(320, 220), screen)) << "the area is not veiled";
    EXPECT_TRUE(testkit::sameColour(selected.pixelColor(20, 20), veiled.pixelColor(0, 0)));
    // The area's left edge is at 120, so x 121 lies just inside it, and y 220 is halfway down,
    // away from the corners.
    EXPECT_TRUE(testkit::sameColour(selected.pixelColor(121, 220), palette.accent())) << "the border";
    // The middle of the screen lies inside the chosen area, which spans y 100 to 340, so a hint
    // still drawn would show here.
    EXPECT_TRUE(testkit::sameColour(selected.pixelColor(400, 300), screen)) << "no hint once chosen";
    const QRect toolbar = testkit::areaIn(view.toolbar(), view);
    EXPECT_TRUE(view.toolbar().isVisible());
    // The area ends at 100 + 240 = 340, so the toolbar may not begin above that.
    EXPECT_GE(toolbar.top(), 340);
    EXPECT_TRUE(view.rect().contains(toolbar));
    EXPECT_TRUE(testkit::drawnWhole(view.toolbar()));
  }
}

}  // namespace
}  // namespace zoetra
