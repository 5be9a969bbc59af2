// Dropdowns: placement by table, every dismissal route of a panel through QTest input, the
// binding attachment, the select and its menu, and the showcase with "Loop Type" open.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <variant>

#include "ComponentKit.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GDropdownList.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Support/WidgetKit.h"

using namespace zoetra;
namespace P = GDropdownPlacement;

namespace {

// A window with an anchor button near its top left, a field beneath the panel's area and a
// dropdown on the anchor whose content is a line edit.
struct PanelWindow {
  // The defaults leave ample room below the anchor, which ends at 44 in a window 500 high, so the
  // panel opens downward. The field at (300, 300) stays clear of a 240 by 100 panel hanging there.
  explicit PanelWindow(QSize size = {600, 500}, QPoint at = {20, 20}) {
    top.resize(size);
    anchor = new QWidget(&top);
    anchor->setGeometry(QRect(at, QSize(120, 24)));
    beneath = new QLineEdit(&top);
    beneath->setGeometry(300, 300, 200, 24);
    // The builder is called with the height limit and the available height, both ignored here. It
    // returns an unparented widget, and the fixed size makes the panel's size known.
    dropdown = new GDropdown(*anchor, GDropdown::Options{}, [this](qreal, qreal) -> QWidget* {
      auto* field = new QLineEdit;
      field->setFixedSize(240, 100);
      content = field;
      return field;
    });
    // Escape goes through the dropdown's own setPresented, so the presented flag and the panel
    // change together.
    dropdown->presenter().keyHandler = closesOnEscape([this](bool on) { dropdown->setPresented(on); });
    top.show();
    QApplication::setActiveWindow(&top);
    // The assertion is wrapped in a lambda because it returns on failure, which a constructor
    // cannot do.
    [&] { ASSERT_TRUE(QTest::qWaitForWindowActive(&top)); }();
  }
  // Setting the flag does not build the panel at once; that happens when events are processed. A
  // test that sets the flag itself must run the event loop before it looks at the card.
  void open() {
    dropdown->setPresented(true);
    QCoreApplication::processEvents();
    [&] { ASSERT_TRUE(dropdown->presenter().isOpen()); }();
  }
  GDropdownPresenter& presenter() { return dropdown->presenter(); }

  QWidget top;
  QWidget* anchor;
  QLineEdit* beneath;
  GDropdown* dropdown;
  // A guarded pointer, because the content belongs to a panel that can be closed and destroyed
  // while this struct lives on.
  QPointer<QWidget> content;
};

// Each option's value equals its index, so a test can compare a row number with the selection
// directly. Without a section name the options carry no section at all, which differs from an
// empty one.
QList<GSelectOption> numbered(int count, const char* section = nullptr) {
  QList<GSelectOption> options;
  for (int i = 0; i < count; ++i)
    options.append({i,
                    QStringLiteral("Option %1").arg(i),
                    {},
                    section ? std::optional(QString::fromUtf8(section)) : std::nullopt,
                    {}});
  return options;
}

}  // namespace

TEST(DropdownPlacement, directionRoomAndFrame) {
  const QRectF bounds(0, 0, 1000, 1000);
  // Anchor 20 high; y up, so the room below is its bottom edge minus the gap.
  const auto anchorWithBelow = [](qreal below) { return QRectF(100, below + 4, 120, 20); };
  EXPECT_FALSE(P::opensUpward(anchorWithBelow(320), bounds, 4)) << "320 is comfortable";
  // Half a point under the threshold is enough to turn the panel, since the room above is far
  // larger: 1000 - 343.5 - 4 = 652.5.
  EXPECT_TRUE(P::opensUpward(anchorWithBelow(319.5), bounds, 4));
  EXPECT_FALSE(P::opensUpward(QRectF(100, 490, 120, 20), QRectF(0, 0, 1000, 1008), 4))
      << "equal rooms open down";
  // The anchor lies below the bounds, so the plain sum is -50 - 4 = -54. Room is held at 0, and
  // the card's height with it, so no negative size reaches the layout.
  EXPECT_EQ(P::room(QRectF(100, -50, 120, 20), bounds, false, 4), 0);
  const P::Result outside = P::place(QRectF(100, -50, 120, 20), QSizeF(200, 300), bounds, false, 4);
  EXPECT_EQ(outside.availableHeight, 0);
  EXPECT_EQ(outside.card.height(), 0);
  // A card 1400 wide is cut to the 1000 of the bounds and moved from the anchor's left edge at 100
  // to 0.
  const P::Result wide = P::place(QRectF(100, 600, 120, 20), QSizeF(1400, 100), bounds, std::nullopt, 4);
  EXPECT_EQ(wide.card.width(), 1000);
  EXPECT_EQ(wide.card.left(), 0);
  // Starting at 900, a 220 wide card would end at 1120, past the bounds. It is lined up with the
  // anchor's right edge at 900 + 80 = 980 instead, and so starts at 760.
  const P::Result right = P::place(QRectF(900, 600, 80, 20), QSizeF(220, 100), bounds, std::nullopt, 4);
  EXPECT_EQ(right.card.right(), 980) << "right edge on the anchor's right edge";
  // In these upward coordinates top() is the lower edge. The card hangs 4 under the anchor and is
  // 100 high, so that edge is at 496.
  EXPECT_EQ(right.card.top(), 600 - 4 - 100);
  // A given direction wins over the comparison of rooms. With only 100 below, the free choice made
  // a few lines further down goes up, but false keeps the panel down and reports the 100 it has.
  const P::Result forced = P::place(anchorWithBelow(100), QSizeF(200, 50), bounds, false, 4);
  EXPECT_FALSE(forced.opensUpward);
  EXPECT_EQ(forced.availableHeight, 100);
  const P::Result up = P::place(anchorWithBelow(100), QSizeF(200, 50), bounds, std::nullopt, 4);
  EXPECT_TRUE(up.opensUpward);
  // Opening upward, the card starts above the anchor's upper edge plus the gap: 104 + 20 + 4 =
  // 128.
  EXPECT_EQ(up.card.top(), 100 + 4 + 20 + 4);
}

TEST(DropdownPanel, clicksOutsideOnTheAnchorAndInTheMargin) {
  PanelWindow window;
  window.open();
  GDropdownCard* card = window.presenter().card();
  // The card is a child of the window, not a window of its own, so clicks elsewhere in the window
  // reach their widgets in the normal way.
  EXPECT_EQ(card->parentWidget(), &window.top);
  // Widget coordinates run downward, and QRect::bottom() is top + height - 1. For this anchor it
  // is 43, so the bound is 47.
  EXPECT_GE(card->geometry().top(), window.anchor->geometry().bottom() + 4);
  EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget())) << "the panel takes the focus";
  EXPECT_TRUE(window.presenter().shadow()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // Outside: closes, writes false, the click reaches the field.
  QTest::mouseClick(window.beneath, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(window.presenter().isOpen());
  EXPECT_FALSE(window.dropdown->isPresented());
  EXPECT_TRUE(window.beneath->hasFocus());

  // On the anchor: closes and is swallowed, so nothing opens again.
  auto* counter = new testkit::PressCounter(&window.top);
  counter->setGeometry(window.anchor->geometry());
  counter->lower();
  window.anchor->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  window.open();
  QTest::mouseClick(window.anchor, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(window.presenter().isOpen());
  // Opening waits for the event loop, so a click that also asked for a new panel would show only
  // after events have run. The state is therefore checked both before and after.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.presenter().isOpen());

  // A right click on the anchor closes and passes on.
  auto* target = new testkit::PressCounter(window.anchor);
  target->setGeometry(window.anchor->rect());
  target->show();
  window.open();
  QTest::mouseClick(target, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_FALSE(window.presenter().isOpen());
  EXPECT_EQ(target->presses, 1);
}

TEST(DropdownPanel, aClickInTheShadowMarginIsOutside) {
  PanelWindow window;
  window.open();
  auto* under = new testkit::PressCounter(&window.top);
  const QRect margin = window.presenter().shadow()->geometry();
  // A strip 8 high along the lower edge of the shadow, placed under it in the stacking order. Its
  // one press shows that the click closed the panel and still reached the widget beneath.
  under->setGeometry(margin.left(), margin.bottom() - 8, margin.width(), 8);
  under->show();
  under->stackUnder(window.presenter().shadow());
  QTest::mouseClick(under, Qt::LeftButton, {}, QPoint(margin.width() / 2, 5));
  EXPECT_FALSE(window.presenter().isOpen());
  EXPECT_EQ(under->presses, 1);
}

TEST(DropdownPanel, windowEventsAndApplicationState) {
  PanelWindow window;
  int dismissals = 0;
  // Counts only changes to false, so opening the panel again between the cases does not disturb
  // the total.
  QObject::connect(window.dropdown, &GDropdown::presentedChanged, [&](bool on) { dismissals += on ? 0 : 1; });

  window.open();
  // The direction is noted before the resize, because more room must not make an open panel jump
  // to the other side of its anchor.
  const bool upward = window.presenter().opensUpward();
  window.top.resize(600, 700);
  EXPECT_TRUE(window.presenter().isOpen()) << "a resize only places the panel again";
  EXPECT_EQ(window.presenter().opensUpward(), upward);

  QWidget other;
  other.resize(100, 100);
  other.show();
  QApplication::setActiveWindow(&other);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.presenter().isOpen()) << "another window took the focus";
  EXPECT_EQ(dismissals, 1);

  QApplication::setActiveWindow(&window.top);
  window.open();
  // The event is sent by hand instead of calling close(), so the window stays visible and the next
  // case can open the panel in it again.
  QEvent close(QEvent::Close);
  QCoreApplication::sendEvent(&window.top, &close);
  EXPECT_FALSE(window.presenter().isOpen());
  EXPECT_EQ(dismissals, 2);

  window.open();
  // The signal is emitted directly, which makes the case independent of whether the desktop really
  // lets the test lose its activation.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(window.presenter().isOpen());
  // A static flag shared by every dropdown in the process. It is set back below, or later tests
  // would no longer see panels close on inactivity.
  GDropdownPresenter::keepOpenWhenInactive = true;
  window.open();
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_TRUE(window.presenter().isOpen());
  GDropdownPresenter::keepOpenWhenInactive = false;
  window.dropdown->setPresented(false);
  // The four are the other window, the close event, the inactive application and the explicit
  // false. The inactive signal sent with the flag set adds none.
  EXPECT_EQ(dismissals, 4) << "onDismiss once per panel";
}

TEST(DropdownPanel, keysGoToTheHandlerFirst) {
  PanelWindow window;
  window.open();
  ASSERT_TRUE(window.content);
  // The focus is inside the panel after opening, so the keys go to its line edit. Letters must
  // pass through the key handler untouched, while Escape must not get past it.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
  EXPECT_EQ(static_cast<QLineEdit*>(window.content.data())->text(), QStringLiteral("ab"))
      << "other keys reach the content";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(window.presenter().isOpen());
  EXPECT_FALSE(window.dropdown->isPresented());
}

// A file dialog opened from a panel lists completions under its name field as a path is typed: a
// parentless popup that takes the focus while the dialog blocks the panel's window, and takes the
// clicks that choose a completion.
TEST(DropdownPanel, aPopupOfAModalDialogOverTheWindowKeepsThePanelOpen) {
  PanelWindow window;
  window.open();
  QDialog dialog;
  auto* completions = new QListWidget;
  completions->setWindowFlags(Qt::Popup);
  completions->addItem(QStringLiteral("new.png"));
  bool popped = false, pressed = false;
  // exec() blocks, so the popup has to be driven from a timer that fires inside the dialog's own
  // event loop.
  QTimer::singleShot(0, &dialog, [&] {
    completions->setGeometry(40, 40, 120, 60);
    completions->show();
    // The result is stored, not asserted here. A failed assertion would leave only this lambda,
    // and the dialog would stay open until the long timeout.
    popped = QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == completions->windowHandle(); });
    QTest::mouseClick(completions->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    pressed = true;
    // The popup is hidden before the dialog is accepted, so it is never up without the dialog,
    // which is the opposite case tested below.
    completions->hide();
    dialog.accept();
  });
  QTimer::singleShot(20000, &dialog, &QDialog::reject);  // only a broken test waits this long
  dialog.exec();
  // The list has no parent that would delete it.
  delete completions;
  ASSERT_TRUE(popped) << "the popup never took the focus";
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(window.presenter().isOpen()) << "the dialog's own popup closed the panel";
  EXPECT_TRUE(window.dropdown->isPresented());

  // Without a modal dialog up, a popup of another window is another window taking the focus.
  QListWidget alone;
  alone.setWindowFlags(Qt::Popup);
  alone.setGeometry(40, 40, 120, 60);
  alone.show();
  // The same kind of popup, but now no modal dialog explains it, so its taking the focus counts as
  // leaving the window. The wait is needed because the focus change arrives through the event
  // loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == alone.windowHandle(); }));
  EXPECT_FALSE(window.presenter().isOpen());
}

TEST(DropdownPanel, trueThenFalseInOneTurnShowsNothing) {
  PanelWindow window;
  window.dropdown->setPresented(true);
  // Both writes happen before the event loop runs, so the final false wins and no card is ever
  // built.
  window.dropdown->setPresented(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.presenter().isOpen());
  EXPECT_EQ(window.presenter().card(), nullptr);
}

TEST(DropdownPanel, aNestedPanelKeepsItsParentOpen) {
  PanelWindow window;
  QPointer<GDropdown> inner;
  QPointer<QWidget> innerContent;
  // The standard dropdown is removed before another is attached to the same anchor, so that only
  // one answers to it.
  delete window.dropdown;
  window.dropdown = new GDropdown(*window.anchor, GDropdown::Options{}, [&](qreal, qreal) -> QWidget* {
    auto* holder = new QWidget;
    holder->setFixedSize(240, 80);
    // The inner dropdown's anchor is the outer panel's content. That link is how a click in the
    // inner panel can be known as belonging to the outer one, instead of counting as outside it.
    inner = new GDropdown(*holder, GDropdown::Options{}, [&](qreal, qreal) -> QWidget* {
      innerContent = new testkit::PressCounter;
      innerContent->setFixedSize(200, 60);
      return innerContent;
    });
    return holder;
  });
  window.open();
  ASSERT_TRUE(inner);
  inner->setPresented(true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(inner->presenter().isOpen());
  QTest::mouseClick(innerContent, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(window.presenter().isOpen());
  EXPECT_TRUE(inner->presenter().isOpen());
}

TEST(DropdownPanel, negativeRoomGivesAZeroCardAndTheFloor) {
  PanelWindow window;
  // Starting at -1 tells "never called" apart from a real 0, which is one of the expected results.
  qreal maxHeight = -1, available = -1;
  delete window.dropdown;
  window.dropdown = new GDropdown(*window.anchor, GDropdown::Options{}, [&](qreal m, qreal a) -> QWidget* {
    maxHeight = m;
    available = a;
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    return content;
  });
  window.open();
  ASSERT_FALSE(window.presenter().opensUpward());
  // The anchor moves below the window; the panel keeps its direction, so the room is negative.
  window.anchor->move(20, 560);
  window.dropdown->refresh();
  // The refresh calls the builder again with new numbers. The height limit does not fall under 120
  // although there is no room at all, while the available height stops at 0 and so does the card.
  EXPECT_EQ(maxHeight, 120);
  EXPECT_EQ(available, 0);
  EXPECT_EQ(window.presenter().card()->height(), 0);
}

TEST(DropdownPanel, contextClickOpensAtThePointerOnlyOnVisibleViews) {
  PanelWindow window;
  GDropdown::Options options;
  options.contextClick = true;
  auto* view = new QWidget(&window.top);
  view->setGeometry(200, 100, 100, 60);
  view->show();
  GDropdown menu(*view, options, [](qreal, qreal) -> QWidget* {
    auto* content = new QWidget;
    content->setFixedSize(180, 90);
    return content;
  });
  // Some platforms treat Ctrl with a left click as a context click. Here it must not open the
  // menu.
  QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_FALSE(menu.presenter().isOpen()) << "Ctrl+click stays free";
  QTest::mouseClick(view, Qt::RightButton, {}, QPoint(30, 20));
  QCoreApplication::processEvents();
  ASSERT_TRUE(menu.presenter().isOpen());
  // Hanging from the 1 × 1 point rectangle: the card starts below it.
  EXPECT_EQ(menu.presenter().card()->geometry().topLeft(), QPoint(230, 121));
  menu.setPresented(false);
  auto* fade = new QGraphicsOpacityEffect(view);
  // An opacity of 0.005 is under the limit of 0.01, so the view counts as invisible and the same
  // right click that worked before is ignored.
  fade->setOpacity(0.005);
  view->setGraphicsEffect(fade);
  QTest::mouseClick(view, Qt::RightButton, {}, QPoint(30, 20));
  QCoreApplication::processEvents();
  EXPECT_FALSE(menu.presenter().isOpen()) << "faded below 0.01";
}

TEST(Select, menuScrollsAboveSixteenOrWhenTooTall) {
  struct Case {
    int options;
    qreal maxHeight, available;
    std::optional<int> scrollHeight;  // none: no scroll view
  };
  // The scroll height is the smallest of 460, the height limit and the available height: 30 rows
  // with 600 and 2000 give 460, and with 120 and 80 they give 80. Sixteen rows need no scrolling
  // in ample room, but do when only 100 is available.
  for (const Case& c : {Case{16, 460, 2000, std::nullopt}, Case{17, 460, 2000, 460}, Case{30, 200, 2000, 200},
                        Case{30, 600, 2000, 460}, Case{30, 120, 80, 80}, Case{16, 460, 100, 100}}) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.maxHeight << " " << c.available);
    GSelectMenu menu(numbered(c.options), 0, c.maxHeight, c.available, {});
    ASSERT_EQ(menu.scrollView() != nullptr, c.scrollHeight.has_value());
    if (c.scrollHeight) {
      // The limit is read from maximumHeight. A scroll view without any height counts as 0, so it
      // cannot pass on its limit alone.
      EXPECT_EQ(menu.scrollView()->height() > 0 ? menu.scrollView()->maximumHeight() : 0, *c.scrollHeight);
    }
    EXPECT_EQ(menu.rows().size(), c.options);
  }
}

TEST(Select, sectionHeaders) {
  // Builds one option per name; a null name stands for a row that belongs to no section.
  const auto sections = [](std::initializer_list<const char*> names) {
    QList<GSelectOption> options;
    int i = 0;
    for (const char* name : names)
      options.append(
          {i++, QStringLiteral("x"), {}, name ? std::optional(QString::fromUtf8(name)) : std::nullopt, {}});
    return options;
  };
  // A header goes where a named section starts. The row without a section gets none, but it ends
  // the run before it, so B's header is at index 3.
  EXPECT_EQ(GSelectMenu::headerIndices(sections({"A", "A", nullptr, "B", "B"})), (QList<int>{0, 3}));
  EXPECT_EQ(GSelectMenu::headerIndices(sections({nullptr, "A"})), (QList<int>{1}));
  // Only the row before is compared, so a section that comes back after another gets its header a
  // second time.
  EXPECT_EQ(GSelectMenu::headerIndices(sections({"A", "B", "A"})), (QList<int>{0, 1, 2}));
  GSelectMenu menu(numbered(2, "Basic"), 0, 460, 1000, {});
  ASSERT_EQ(menu.headers().size(), 1);
  QAccessibleInterface* header = QAccessible::queryAccessibleInterface(menu.headers()[0]);
  EXPECT_EQ(header->role(), QAccessible::Heading);
  EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("BASIC"));
}

TEST(Select, choosingClosingAndTheClosedControl) {
  QWidget top;
  top.resize(600, 600);
  // The options have the values 0 to 2, so 9 matches none of them. The control then shows its
  // placeholder, and no row in the menu is marked.
  auto* select = new GSelect(QStringLiteral("Loop Type"), 9, numbered(3), &top);
  select->setGeometry(20, 20, 150, select->sizeHint().height());
  top.show();
  QApplication::setActiveWindow(&top);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  EXPECT_EQ(select->selectedTitle(), QStringLiteral("Choose\u2026"));
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(select);
  EXPECT_EQ(element->role(), QAccessible::ComboBox);
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Choose\u2026"));

  QTest::mouseClick(select, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_TRUE(select->menu());
  // The control is only 150 wide, so the minimum decides. After it is widened to 300 below, the
  // control's own width does.
  EXPECT_EQ(select->dropdown().presenter().card()->width(), 220) << "at least 220";
  for (QAbstractButton* row : select->menu()->rows())
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row)->state().checked) << "no match marks nothing";
  // The spy is created after the menu has opened, so the single signal it counts is from the
  // choice itself.
  QSignalSpy written(select, &GSelect::selectionWritten);
  QTest::mouseClick(select->menu()->rows()[1], Qt::LeftButton);
  EXPECT_EQ(written.count(), 1);
  EXPECT_EQ(select->selection(), QVariant(1));
  // The select reports closed straight away, but the card is only gone once events have run. Code
  // that needs the card removed has to let the event loop turn first.
  EXPECT_FALSE(select->isOpen());
  QCoreApplication::processEvents();
  EXPECT_EQ(select->dropdown().presenter().card(), nullptr);

  select->setGeometry(20, 20, 300, select->height());
  QTest::mouseClick(select, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_TRUE(select->menu());
  EXPECT_EQ(select->dropdown().presenter().card()->width(), 300) << "as wide as a wider control";
  {
    // The scope is limited to this block, so the earlier theme is back before the keyboard check.
    testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
    EXPECT_TRUE(select->isOpen()) << "a theme change keeps the menu";
    const QImage image = testkit::grab(*select->dropdown().presenter().card());
    // Sampled in the middle and 3 above the lower edge, in the card's own padding and away from
    // any text. The colour shows that the open card was repainted in the dark palette.
    EXPECT_TRUE(testkit::sameColour(image.pixelColor(image.width() / 2, image.height() - 3),
                                    G::palette().surfaceElevated()));
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(select->isOpen());

  select->setEnabled(false);
  QTest::mouseClick(select, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(select->isOpen());
}

TEST(Select, snapshotHookOpensLoopTypeOnlyWhileTheSelectLives) {
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> scheduled;
  // The scheduler is replaced by one that only stores the callbacks, so the test decides when each
  // runs and can run one after its select has been destroyed.
  GDropdownEvidence::setScheduler([&](int, QObject* context, std::function<void()> run) {
    scheduled.emplace_back(context, std::move(run));
  });
  // Set before a showcase is built, since building and showing it is what schedules the opening.
  qputenv("ZOETRA_SNAPSHOT_OPEN_SELECT", "Loop Type");
  {
    std::unique_ptr<GComponentShowcase> gone(GComponentShowcase::makeWindow());
    gone->show();
    ASSERT_EQ(scheduled.size(), 1u);
  }
  // Called on purpose without looking at the stored context, so the callback itself has to notice
  // that the select no longer exists.
  scheduled.front().second();  // the select is gone: nothing happens
  scheduled.clear();
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    std::unique_ptr<GComponentShowcase> showcase(GComponentShowcase::makeWindow());
    showcase->show();
    QApplication::setActiveWindow(showcase.get());
    ASSERT_EQ(scheduled.size(), 1u);
    scheduled.front().second();
    scheduled.clear();
    QCoreApplication::processEvents();
    ASSERT_TRUE(showcase->loopType().isOpen());
    ASSERT_TRUE(showcase->loopType().menu());
    // Opening through this hook also turns on the flag that keeps panels open while the
    // application is inactive, so a snapshot can be taken without the focus.
    EXPECT_TRUE(GDropdownPresenter::keepOpenWhenInactive);
    EXPECT_TRUE(testkit::grab(*showcase).save(testkit::artefactPath(
        QStringLiteral("showcase-loop-type-open-%1.png").arg(dark ? "dark" : "light"))));
  }
  // The flag, the environment variable and the scheduler are all process wide. They are put back
  // here so that later tests see panels close normally and callbacks run from a real timer.
  GDropdownPresenter::keepOpenWhenInactive = false;
  qunsetenv("ZOETRA_SNAPSHOT_OPEN_SELECT");
  GDropdownEvidence::setScheduler([](int ms, QObject* context, std::function<void()> run) {
    QTimer::singleShot(ms, context, std::move(run));
  });
}

namespace {

// A select of export formats with "APNG" not writable, GIF chosen, reached with Tab and opened with
// Space as a keyboard user does.
struct FormatWindow {
  FormatWindow() {
    top.resize(400, 500);
    before = new QLineEdit(&top);
    before->setGeometry(20, 20, 150, 24);
    QList<GSelectOption> options;
    const char* titles[] = {"GIF", "APNG", "MP4", "Movie (MOV)", "WebP", "PNG sequence"};
    for (int i = 0; i < 6; ++i) {
      GSelectOption option{i, QString::fromUtf8(titles[i]), {}, {}, {}};
      // Only APNG, at index 1, is disabled. It sits right after the chosen GIF, so a single Down
      // already has to skip a row.
      option.enabled = i != 1;
      options.append(option);
    }
    select = new GSelect(QStringLiteral("Format"), 0, options, &top);
    select->setGeometry(20, 60, 200, select->sizeHint().height());
    top.show();
    QApplication::setActiveWindow(&top);
    [&] { ASSERT_TRUE(QTest::qWaitForWindowActive(&top)); }();
    // Focus starts on the field before the select, so that one Tab in open() lands on the select.
    before->setFocus(Qt::MouseFocusReason);
  }
  void open() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    [&] { ASSERT_TRUE(select->hasFocus()); }();
    QTest::keyClick(select, Qt::Key_Space);
    // The menu appears only after the event loop has run, so it is waited for and not read
    // straight after Space.
    [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return select->menu() != nullptr; })); }();
  }

  QWidget top;
  QLineEdit* before;
  GSelect* select;
};

}  // namespace

TEST(Select, keysMoveTheHighlightChooseAndTypeAheadAsAMenuDoes) {
  // Keys and typed text share one list, so a case can mix them in the order a user would press
  // them. A string is sent letter by letter.
  struct Case {
    const char* name;
    QList<std::variant<Qt::Key, const char*>> keys;
    std::optional<int> chosen;  // none: the menu stays open, or closes without a choice
  };
  // Each case starts on row 0. Up wraps from there to 5. Typing "mo" passes MP4 and settles on
  // Movie at 3, and "mm" also reaches 3, by stepping from MP4 to the next title with that letter.
  const Case cases[] = {
      {"Down then Return takes the next row, past the disabled one", {Qt::Key_Down, Qt::Key_Return}, 2},
      {"Down twice then Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}, 3},
      {"Up from the first wraps to the last", {Qt::Key_Up, Qt::Key_Return}, 5},
      {"End then Space", {Qt::Key_End, Qt::Key_Space}, 5},
      {"End, Home, Return", {Qt::Key_End, Qt::Key_Home, Qt::Key_Return}, 0},
      {"a letter goes to the next title it begins", {"w", Qt::Key_Return}, 4},
      {"letters spell a title's beginning", {"mo", Qt::Key_Return}, 3},
      {"the same letter again steps on", {"mm", Qt::Key_Return}, 3},
      {"no title begins so: the highlight stays", {"x", Qt::Key_Return}, 0},
      {"a disabled row's letter is passed over", {"a", Qt::Key_Return}, 0},
      {"Escape chooses nothing", {Qt::Key_Down, Qt::Key_Escape}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormatWindow window;
    window.open();
    ASSERT_EQ(window.select->menu()->keys().highlighted(), 0) << "the menu opens on the chosen row";
    QSignalSpy written(window.select, &GSelect::selectionWritten);
    for (const auto& key : c.keys) {
      // Asked for before each key, because the focus can move while the menu opens and closes.
      QWidget* focus = QApplication::focusWidget();
      ASSERT_TRUE(focus);
      if (std::holds_alternative<Qt::Key>(key))
        QTest::keyClick(focus, std::get<Qt::Key>(key));
      else
        QTest::keyClicks(focus, QString::fromUtf8(std::get<const char*>(key)));
    }
    EXPECT_FALSE(window.select->isOpen());
    if (c.chosen) {
      // A choice is written once even when it is the row already chosen, as in the cases that end
      // on 0. Escape writes nothing, and that is how the two are told apart.
      ASSERT_EQ(written.count(), 1);
      EXPECT_EQ(window.select->selection(), QVariant(*c.chosen));
    } else {
      EXPECT_EQ(written.count(), 0);
      EXPECT_EQ(window.select->selection(), QVariant(0));
    }
    // Focus returns to the select only after the closed menu's events have been processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.select->hasFocus()) << "the keyboard goes back to the select";
  }
  // A space while a title is being typed belongs to the title ("Movie (MOV)"), not to choosing.
  FormatWindow window;
  window.open();
  // "movie" alone has moved the highlight to row 3. The space and the bracket then extend the same
  // typed text, and the highlight stays there because the title still matches.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("movie"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(window.select->isOpen());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("("));
  EXPECT_EQ(window.select->menu()->keys().highlighted(), 3);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(window.select->selection(), QVariant(3));
}

TEST(Select, theDesktopsOpeningKeysOpenItOnTheChosenRow) {
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_F4, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Up, Qt::AltModifier}};
  for (const auto& [key, modifiers] : keys) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    FormatWindow window;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(window.select->hasFocus());
    QTest::keyClick(window.select, key, modifiers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.select->menu() != nullptr; }));
    // The opening key must not count as a move too: Alt+Down and Alt+Up both leave the highlight
    // on the chosen row 0. The Down that follows then goes past the disabled row to 2.
    EXPECT_EQ(window.select->menu()->keys().highlighted(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window.select->selection(), QVariant(2)) << "the open list takes the keys";
  }
}

TEST(Select, theKeyboardHighlightShowsAndThePointerMovesTheSameOne) {
  FormatWindow window;
  window.open();
  GSelectMenu* menu = window.select->menu();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  ASSERT_EQ(menu->keys().highlighted(), 2);
  // Samples a row's background near its left edge at half height, away from the title, so that the
  // text's colour does not get into the comparison.
  const auto fill = [&](int row) {
    const QImage picture = testkit::grab(*menu->rows()[row]);
    return picture.pixelColor(2, picture.height() / 2);
  };
  EXPECT_TRUE(testkit::sameColour(fill(2), G::palette().selection())) << "no highlight on the row";
  // Chosen and highlighted are separate marks with separate colours. Moving the highlight to row 2
  // leaves the mark on row 0.
  EXPECT_TRUE(testkit::sameColour(fill(0), G::palette().accentSubtle())) << "the chosen row keeps its mark";
  testkit::grab(*window.select->dropdown().presenter().card())
      .save(testkit::artefactPath(QStringLiteral("select-keyboard-highlight.png")));
  // The pointer entering a row takes the highlight there; Return then chooses that row.
  testkit::enter(*menu->rows()[4]);
  EXPECT_EQ(menu->keys().highlighted(), 4);
  // There is one highlight for both keyboard and pointer, so row 2 loses its fill as soon as row 4
  // gains it. With two of them, it would be unclear which row Return takes.
  EXPECT_FALSE(testkit::sameColour(fill(2), G::palette().selection()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(window.select->selection(), QVariant(4));
}
