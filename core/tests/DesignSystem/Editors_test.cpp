// The colour well and its popover, context menus, the curve editor and the keyframe button, driven
// through QTest input on an offscreen window, and their pictures in both themes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GContextMenu.h"
#include "DesignSystem/Components/GCurveEditor.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GKeyframeButton.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

// Qt creates the interface on the first query, caches it and keeps ownership, so callers read from
// it and must not delete it.
QAccessibleInterface* accessible(QWidget& widget) { return QAccessible::queryAccessibleInterface(&widget); }

// Key and focus tests need an active window, so this waits until the window has become active.
// ASSERT_TRUE expands to a bare return, which would end just this helper; a failure here is
// recorded but the calling test carries on.
void activate(QWidget& top) {
  top.show();
  QApplication::setActiveWindow(&top);
  [&] { ASSERT_TRUE(QTest::qWaitForWindowActive(&top)); }();
}

// A window with one colour well; every write is recorded.
struct WellWindow {
  // The well is parented to the window, so it needs no delete of its own. It is 200 by 24 at (20,
  // 20), which the fixed click and sample points in the tests below rely on.
  explicit WellWindow(const QString& hex, bool allowsTransparent = true) {
    top.resize(500, 420);
    well = new GColorWell(QStringLiteral("Text Color"), hex, allowsTransparent, &top);
    well->setGeometry(20, 20, 200, 24);
    QObject::connect(well, &GColorWell::hexWritten, [this](const QString& hex) { writes.append(hex); });
    activate(top);
  }
  // The click lands in the middle of the 200 by 24 well and toggles the popover, so call this just
  // while it is closed; on an open well the same click closes it and the check on entry() fails.
  // Pending events are processed before the entry is looked up.
  void open() {
    QTest::mouseClick(well, Qt::LeftButton, {}, QPoint(100, 12));
    QCoreApplication::processEvents();
    [&] { ASSERT_TRUE(well->entry()); }();
  }
  // Types into the popover's field as a user would, replacing what it holds.
  void type(const QString& text) {
    QLineEdit* entry = well->entry();
    entry->setFocus();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClicks(entry, text);
  }
  // Searches the popover's card by title and returns nullptr when no button carries it. The tests
  // use that nullptr to prove a button is absent; the card itself is dereferenced unchecked, so
  // the popover must be open.
  GButton* button(const QString& title) {
    for (GButton* button : well->dropdown().presenter().card()->findChildren<GButton*>())
      if (button->title() == title) return button;
    return nullptr;
  }
  QWidget top;
  GColorWell* well;
  QStringList writes;
};

QColor pixelAt(QWidget& widget, QPoint at) { return testkit::grab(widget).pixelColor(at); }

}  // namespace

// Colour well ------------------------------------------------------------------------------------

TEST(ColorWell, entriesAcceptedAndRefused) {
  struct Case {
    const char* typed;
    bool withSet;         // else Return
    const char* written;  // nullptr: refused
  };
  // An accepted entry is trimmed, may lack the #, is upper-cased and gains FF as alpha: "ff8800"
  // becomes "#FF8800FF". Length alone does not decide: "##FF000" has seven characters like a good
  // entry, but once one # is taken off, "#FF000" still holds a character that is not a hex digit.
  // Eight digits are refused as well, although stored values have that form.
  const Case cases[] = {
      {"ff8800", false, "#FF8800FF"},   {"  #3f8cff  ", true, "#3F8CFFFF"},
      {"\t3f8cff", false, "#3F8CFFFF"}, {"#FF000080", false, nullptr},
      {"#FFF", true, nullptr},          {"#GG0000", false, nullptr},
      {"##FF000", false, nullptr},      {"", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new window for each case starts from the same value, so a refused entry shows up as
    // "#112233FF" left in place and no write recorded.
    WellWindow window(QStringLiteral("#112233FF"));
    window.open();
    if (std::string_view(c.typed).find('\t') != std::string_view::npos) {
      // A tab cannot be typed into a line edit; the draft is set as the field would.
      window.well->setDraft(QString::fromLatin1(c.typed));
      // The draft is committed directly here, without a key or a click, so withSet has no effect
      // for an entry that holds a tab.
      window.well->commitDraft();
    } else {
      window.type(QString::fromLatin1(c.typed));
      if (c.withSet)
        QTest::mouseClick(window.button(QStringLiteral("Set")), Qt::LeftButton);
      else
        QTest::keyClick(window.well->entry(), Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    if (c.written) {
      // Comparing the whole list also catches a second write of the same value, which a check of
      // the last entry would miss.
      EXPECT_EQ(window.writes, QStringList{QString::fromLatin1(c.written)});
      EXPECT_EQ(window.well->hex(), QString::fromLatin1(c.written));
      EXPECT_FALSE(window.well->isOpen());
    } else {
      EXPECT_TRUE(window.writes.isEmpty());
      EXPECT_EQ(window.well->hex(), QStringLiteral("#112233FF"));
      ASSERT_TRUE(window.well->isOpen()) << "a refused entry keeps the popover open";
      EXPECT_EQ(window.well->entry()->text(), QString::fromLatin1(c.typed))
          << "the field keeps what was typed";
    }
  }
}

// The field takes the first seven characters of the value, so "#E5484D80" shows as "#E5484D" and
// its alpha of 80 is not visible. Return commits what the field shows, so the value becomes
// "#E5484DFF" even though nothing was typed.
TEST(ColorWell, openingSeedsTheDraftFromTheValue) {
  WellWindow window(QStringLiteral("#E5484D80"));
  window.open();
  EXPECT_EQ(window.well->entry()->text(), QStringLiteral("#E5484D"));
  QTest::keyClick(window.well->entry(), Qt::Key_Return);
  EXPECT_EQ(window.writes, QStringList{QStringLiteral("#E5484DFF")}) << "committing makes it opaque";

  // Typed but not committed: a click on the well closes without writing; reopening seeds anew.
  window.open();
  window.type(QStringLiteral("00ff00"));
  // This is the same point open() clicks, but the popover is now open, so the click closes it and
  // drops the typed draft. The write count stays at 1, from the Return above.
  QTest::mouseClick(window.well, Qt::LeftButton, {}, QPoint(100, 12));
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.well->isOpen());
  EXPECT_EQ(window.writes.size(), 1);
  window.open();
  EXPECT_EQ(window.well->entry()->text(), QStringLiteral("#E5484D"));
  QTest::keyClick(window.well->entry(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.well->isOpen()) << "Escape closes";
  EXPECT_EQ(window.writes.size(), 1);
}

TEST(ColorWell, presetsTransparentAndTheLook) {
  const ZoetraPalette& colours = G::palette();
  {
    // A zero alpha makes the value count as transparent whatever its other digits are. Its red
    // must show neither in the text nor in the swatch.
    WellWindow window(QStringLiteral("#FF000000"));
    EXPECT_EQ(accessible(*window.well)->text(QAccessible::Value), QStringLiteral("Transparent"));
    EXPECT_EQ(accessible(*window.well)->text(QAccessible::Name), QStringLiteral("Text Color"));
    const QColor middle = pixelAt(*window.well, QPoint(8 + 14, 12));
    // Either checker colour will do, so the test does not depend on which square of the pattern
    // the sampled point falls in.
    EXPECT_TRUE(testkit::sameColour(middle, colours.checkerA()) ||
                testkit::sameColour(middle, colours.checkerB()))
        << "a checkerboard, not the colour's red";
    window.open();
    QTest::mouseClick(window.button(QStringLiteral("Transparent")), Qt::LeftButton);
    // The button writes zeros throughout; it does not keep the red of the old value with its alpha
    // cleared.
    EXPECT_EQ(window.writes, QStringList{QStringLiteral("#00000000")});
    EXPECT_FALSE(window.well->isOpen());
  }
  {
    // Disallowing transparency removes the button from the popover but does not change how a value
    // is read: one that already has zero alpha is still described as Transparent.
    WellWindow window(QStringLiteral("#FF000000"), false);
    window.open();
    EXPECT_EQ(window.button(QStringLiteral("Transparent")), nullptr);
    EXPECT_EQ(GColorWell::displayText(window.well->hex()), QStringLiteral("Transparent"));
  }
  // Presets match character for character; a click writes one and closes.
  for (const auto& [value, selected] :
       {std::pair{QStringLiteral("#E5484DFF"), 1}, std::pair{QStringLiteral("#e5484dff"), 0}}) {
    WellWindow window(value);
    window.open();
    QList<QAbstractButton*> swatches;
    int marked = 0;
    // The card also holds buttons that are not swatches, such as Set, so the list is filtered by
    // accessible name, which for a swatch is its preset value. The swatches are expected in the
    // order of the presets, since index 3 is used for both below.
    for (QAbstractButton* button :
         window.well->dropdown().presenter().card()->findChildren<QAbstractButton*>())
      if (GColorWell::presets.contains(accessible(*button)->text(QAccessible::Name))) {
        swatches.append(button);
        marked += accessible(*button)->state().selected ? 1 : 0;
      }
    EXPECT_EQ(swatches.size(), 16);
    EXPECT_EQ(marked, selected) << value.toStdString();
    // A change made elsewhere while open moves the mark and leaves the field's typing alone.
    window.type(QStringLiteral("12"));
    QLineEdit* entry = window.well->entry();
    // Setting the value from outside must update the open popover in place: the entry is still the
    // same widget and the draft stays "12". Rebuilding the card would lose the typing and leave
    // the swatch pointers collected above dangling.
    window.well->setHex(GColorWell::presets[3]);
    EXPECT_TRUE(accessible(*swatches[3])->state().selected);
    EXPECT_FALSE(accessible(*swatches[5])->state().selected);
    EXPECT_EQ(window.well->entry(), entry);
    EXPECT_EQ(entry->text(), QStringLiteral("12"));
    EXPECT_EQ(window.well->draft(), QStringLiteral("12"));
    QTest::mouseClick(swatches[10], Qt::LeftButton);
    // This also proves that setHex reported no write, because otherwise the first entry would be
    // preset 3. value(0) yields an empty string on an empty list, so a missing write fails the
    // comparison and does not crash.
    EXPECT_EQ(window.writes.value(0), accessible(*swatches[10])->text(QAccessible::Name));
    EXPECT_FALSE(window.well->isOpen());
  }
  // Unreadable: magenta beside its first seven characters; seven digits draw opaque, in full.
  {
    // A value that cannot be read is drawn in magenta and still shown as text, so it stays
    // recognisable. "red" is shorter than seven characters and therefore appears whole.
    WellWindow window(QStringLiteral("red"));
    EXPECT_TRUE(testkit::sameColour(pixelAt(*window.well, QPoint(22, 12)), QColor(Qt::magenta)));
    EXPECT_EQ(accessible(*window.well)->text(QAccessible::Value), QStringLiteral("red"));
    window.well->setHex(QStringLiteral("#3F8CFF"));
    EXPECT_TRUE(testkit::sameColour(pixelAt(*window.well, QPoint(22, 12)), QColor(0x3F, 0x8C, 0xFF)));
    EXPECT_EQ(accessible(*window.well)->text(QAccessible::Value), QStringLiteral("#3F8CFF"));
  }
}

// Context menus ------------------------------------------------------------------------------------

namespace {

// A window with a view carrying [divider, disabled X, a, b, c]; the actions record their runs.
struct MenuWindow {
  MenuWindow() {
    top.resize(600, 500);
    view = new QWidget(&top);
    view->setGeometry(20, 20, 300, 200);
    // Rows are numbered with the divider and the disabled row included: 0 is the divider, 1 is X,
    // and 2, 3 and 4 are a, b and c. X has an action although it is disabled, so running it by
    // mistake would show up in ran.
    menu = GContextMenu::attach(*view, [this] {
      QList<GMenuItem> items{GMenuItem::divider(),
                             GMenuItem(QStringLiteral("X"), std::nullopt, GMenuItem::Role::normal, true,
                                       [this] { ran << "X"; })};
      for (const char* title : {"a", "b", "c"})
        items.append(GMenuItem(QString::fromLatin1(title), std::nullopt, GMenuItem::Role::normal, false,
                               [this, title] {
                                 ran << QString::fromLatin1(title);
                                 // Records whether the menu was still open when the action ran.
                                 // The field starts as true, so a test that expects false fails
                                 // both when the menu closes too late and when the action does not
                                 // run.
                                 openWhenRun = menu->isOpen();
                               }));
      return items;
    });
    activate(top);
  }
  void open(QPoint at = {40, 30}) {
    QTest::mouseClick(view, Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    [&] { ASSERT_TRUE(menu->list()); }();
  }
  // Valid while the menu is open; the pointer is dereferenced without a check, so call open()
  // first.
  GMenuList& list() { return *menu->list(); }
  QWidget top;
  QWidget* view;
  GContextMenu* menu;
  QStringList ran;
  bool openWhenRun = true;
};

// Counts the key presses that reach it.
class KeyCounter : public QObject {
 public:
  int keys = 0;

 protected:
  // Returning false lets the event go on, so counting does not change what is being tested. A key
  // press that a widget does not accept travels up to its parents, so a filter on the window
  // counts the presses the menu's list failed to consume.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++keys;
    return false;
  }
};

}  // namespace

TEST(ContextMenu, keyboard) {
  struct Case {
    const char* name;
    std::optional<int> hoverFirst;
    QList<Qt::Key> keys;
    std::optional<int> highlighted;
  };
  // The keys skip the divider at 0 and the disabled row at 1 and wrap at both ends. Up then Down
  // goes to 4 and then past 0 and 1 to 2; Down then Up goes to 2 and then back past 1 and 0 to 4.
  // After a hover, the search starts from the hovered row, so from 1 Down reaches 2 and from 3 it
  // reaches 4.
  const Case cases[] = {
      {"Down with none", std::nullopt, {Qt::Key_Down}, 2},
      {"Up with none", std::nullopt, {Qt::Key_Up}, 4},
      {"Down on the last wraps", std::nullopt, {Qt::Key_Up, Qt::Key_Down}, 2},
      {"Up on the first wraps", std::nullopt, {Qt::Key_Down, Qt::Key_Up}, 4},
      {"hover the disabled row, then Down", 1, {Qt::Key_Down}, 2},
      {"hover a row, then Down", 3, {Qt::Key_Down}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWindow window;
    window.open();
    EXPECT_EQ(QApplication::focusWidget(), &window.list()) << "the list takes the keyboard";
    EXPECT_EQ(window.list().highlighted(), std::nullopt);
    if (c.hoverFirst) {
      testkit::enter(*window.list().rows()[*c.hoverFirst]);
      EXPECT_EQ(window.list().highlighted(), c.hoverFirst) << "a disabled row takes the highlight too";
    }
    for (Qt::Key key : c.keys) QTest::keyClick(&window.list(), key);
    EXPECT_EQ(window.list().highlighted(), c.highlighted);
  }
  // Return with nothing highlighted runs nothing and still goes no further.
  MenuWindow window;
  window.open();
  // The filter goes on after the menu has opened, so it counts just the keys sent below. It is
  // declared after the window and is therefore destroyed first; Qt removes a destroyed filter by
  // itself.
  KeyCounter counter;
  window.top.installEventFilter(&counter);
  QTest::keyClick(&window.list(), Qt::Key_Return);
  QTest::keyClick(&window.list(), Qt::Key_Up);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.keys, 0);
  EXPECT_TRUE(window.ran.isEmpty());
  EXPECT_TRUE(window.menu->isOpen());
  QTest::keyClick(&window.list(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.menu->isOpen());
  EXPECT_EQ(counter.keys, 0) << "Escape is consumed";
}

TEST(ContextMenu, onlyDividersAndDisabledRowsDoNothing) {
  QWidget top;
  top.resize(400, 300);
  int runs = 0;
  GContextMenu* menu = GContextMenu::attach(top, [&] {
    return QList<GMenuItem>{GMenuItem::divider(), GMenuItem(QStringLiteral("X"), std::nullopt,
                                                            GMenuItem::Role::normal, true, [&] { ++runs; })};
  });
  activate(top);
  QTest::mouseClick(&top, Qt::RightButton, {}, QPoint(20, 20));
  QCoreApplication::processEvents();
  ASSERT_TRUE(menu->list());
  // With no row that can take the highlight, Down and Up must end their search and leave it empty
  // instead of circling through the rows. Return then has nothing to run.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}) QTest::keyClick(menu->list(), key);
  EXPECT_EQ(menu->list()->highlighted(), std::nullopt);
  QTest::mouseClick(static_cast<QAbstractButton*>(menu->list()->rows()[1]), Qt::LeftButton);
  // Calling run() directly skips the button, so this shows that the list itself refuses a disabled
  // row and does not depend on the button ignoring the click.
  menu->list()->run(1);
  // Actions run on a later turn of the event loop, so a wrongly queued one would show up in the
  // count after this and not before.
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(menu->isOpen());
}

// The order matters to an action that opens something of its own or inspects the menu: the click
// closes the menu at once, and the action follows when events are next processed. Row 3 is b,
// which is why ran holds "b" after that turn and is still empty before it.
TEST(ContextMenu, runClosesFirstAndActsOnTheNextTurn) {
  MenuWindow window;
  window.open();
  auto* row = static_cast<QAbstractButton*>(window.list().rows()[3]);
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_FALSE(window.menu->isOpen());
  EXPECT_TRUE(window.ran.isEmpty()) << "not inside the click";
  QCoreApplication::processEvents();
  EXPECT_EQ(window.ran, QStringList{QStringLiteral("b")});
  EXPECT_FALSE(window.openWhenRun);

  // Return runs the highlighted row the same way.
  window.open();
  // Down from no highlight lands on row 2, the first that can run, so Return adds "a" after the
  // "b" from the click.
  QTest::keyClick(&window.list(), Qt::Key_Down);
  QTest::keyClick(&window.list(), Qt::Key_Return);
  EXPECT_FALSE(window.menu->isOpen());
  QCoreApplication::processEvents();
  EXPECT_EQ(window.ran, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

  // An empty list never opens.
  QWidget empty(&window.top);
  empty.setGeometry(350, 20, 100, 100);
  empty.show();
  GContextMenu* none = GContextMenu::attach(empty, [] { return QList<GMenuItem>{}; });
  QTest::mouseClick(&empty, Qt::RightButton, {}, QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_FALSE(none->isOpen());
  EXPECT_FALSE(none->dropdown().presenter().isOpen());
}

TEST(ContextMenu, rowColours) {
  const ZoetraPalette& colours = G::palette();
  struct Case {
    GMenuItem::Role role;
    bool disabled;
    QColor expected;
  };
  // Being disabled takes precedence over the role: a disabled destructive row is drawn in the
  // muted colour and not in the error colour.
  const Case cases[] = {{GMenuItem::Role::normal, false, colours.textPrimary()},
                        {GMenuItem::Role::destructive, false, colours.error()},
                        {GMenuItem::Role::destructive, true, colours.textMuted()}};
  for (const Case& c : cases) {
    QWidget top;
    top.resize(400, 300);
    GContextMenu* menu = GContextMenu::attach(top, [&] {
      return QList<GMenuItem>{
          GMenuItem(QStringLiteral("HHHH"), QStringLiteral("trash"), c.role, c.disabled, {})};
    });
    activate(top);
    QTest::mouseClick(&top, Qt::RightButton, {}, QPoint(20, 20));
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->list());
    QWidget* row = menu->list()->rows()[0];
    const QImage image = testkit::grab(*row);
    // Counts nearly opaque pixels in the expected colour. Smoothed glyph edges blend with what
    // lies behind them and do not match, so the straight strokes of the letter H help to give
    // enough solid pixels to pass ten.
    int matching = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        matching +=
            image.pixelColor(x, y).alpha() > 250 && testkit::sameColour(image.pixelColor(x, y), c.expected);
    EXPECT_GT(matching, 10) << c.expected.name().toStdString();
    EXPECT_EQ(accessible(*row)->role(), QAccessible::MenuItem);
    EXPECT_EQ(accessible(*row)->text(QAccessible::Name), QStringLiteral("HHHH"));
    EXPECT_EQ(accessible(*menu->list())->role(), QAccessible::PopupMenu);
    EXPECT_TRUE(accessible(*menu->list())->state().modal);
  }
}

TEST(ContextMenu, aRightClickOnAnotherViewMovesItAndInertViewsPassClicksOn) {
  MenuWindow window;
  auto* second = new QWidget(&window.top);
  second->setGeometry(340, 20, 200, 200);
  second->show();
  GContextMenu* other = GContextMenu::attach(*second, [] {
    return QList<GMenuItem>{GMenuItem(QStringLiteral("Paste"), std::nullopt, {}, false, {})};
  });
  window.open();
  QTest::mouseClick(second, Qt::RightButton, {}, QPoint(30, 40));
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.menu->isOpen());
  ASSERT_TRUE(other->isOpen());
  // The second view sits at (340, 20) and the click at (30, 40) inside it, so the pointer is at
  // (370, 60) in the window. The card opens one pixel below that.
  EXPECT_EQ(other->dropdown().presenter().card()->geometry().topLeft(), QPoint(370, 61))
      << "at the new pointer";
  other->setOpen(false);

  // Inert: no menu, and the press reaches the view.
  struct Presses : QWidget {
    using QWidget::QWidget;
    int count = 0;
    // Overriding the handler makes the press observable: the count rises just when the event gets
    // past the context menu and is delivered to the view.
    void mousePressEvent(QMouseEvent*) override { ++count; }
  };
  auto* holder = new QWidget(&window.top);
  holder->setGeometry(20, 300, 200, 100);
  auto* inert = new Presses(holder);
  inert->setGeometry(0, 0, 200, 100);
  holder->show();
  GContextMenu* menu = GContextMenu::attach(
      *inert, [] { return QList<GMenuItem>{GMenuItem(QStringLiteral("Cut"), std::nullopt, {}, false, {})}; });
  // The property is set on the parent and after the menu was attached. The menu therefore has to
  // take account of the view's ancestors, and cannot settle the matter once at attach time.
  holder->setProperty("zoetraInteractive", false);
  QTest::mouseClick(inert, Qt::RightButton, {}, QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_FALSE(menu->isOpen());
  EXPECT_EQ(inert->count, 1);
}

TEST(ContextMenu, aMenuTallerThanTheRoomScrollsAndFollowsTheHighlight) {
  QWidget top;
  top.resize(400, 300);
  GContextMenu* menu = GContextMenu::attach(top, [] {
    QList<GMenuItem> items;
    for (int i = 0; i < 30; ++i) items.append(GMenuItem(QStringLiteral("Row %1").arg(i)));
    return items;
  });
  activate(top);
  // The pointer in the middle: about 140 px on either side, far less than 30 rows.
  QTest::mouseClick(&top, Qt::RightButton, {}, QPoint(100, 150));
  QCoreApplication::processEvents();
  GMenuList* list = menu->list();
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->scrollView()) << "the rows beyond the room would be out of sight";
  const QRect card = menu->dropdown().presenter().card()->geometry();
  EXPECT_TRUE(top.rect().contains(card));
  // The list must be as tall as the card and not as tall as its 30 rows; otherwise the surplus
  // would be cut off instead of scrolled.
  EXPECT_EQ(list->height(), card.height());
  // Up with nothing highlighted jumps to the last row, index 29, which lies below the visible part
  // until the list scrolls to it.
  QTest::keyClick(list, Qt::Key_Up);
  ASSERT_EQ(list->highlighted(), 29);
  QWidget* last = list->rows()[29];
  // The row's rectangle is translated into the viewport's coordinates, so it moves with the scroll
  // position and can be compared with what the viewport shows.
  const QRect seen(last->mapTo(list->scrollView()->viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(list->scrollView()->viewport()->rect().contains(seen)) << "the highlighted row is in view";
}

TEST(ContextMenu, screenshotHookOpensTheFirstMatchingMenuOnce) {
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> scheduled;
  // Replaces the real timers with a recorder, so the test runs the delayed steps itself and does
  // not wait for them. The delay argument is ignored.
  GDropdownEvidence::setScheduler([&](int, QObject* context, std::function<void()> run) {
    scheduled.emplace_back(context, std::move(run));
  });
  // Set before the menus are attached, so the hook can find it from the start. "Cop" is just part
  // of "Copy", which shows that a partial title is enough, while "Paste" does not match.
  qputenv("ZOETRA_EVIDENCE_OPEN_MENU", "Cop");
  QWidget top;
  top.resize(400, 300);
  auto* paste = new QWidget(&top);
  paste->setGeometry(0, 0, 100, 100);
  auto* copy = new QWidget(&top);
  copy->setGeometry(200, 0, 100, 100);
  GContextMenu* pasteMenu =
      GContextMenu::attach(*paste, [] { return QList<GMenuItem>{GMenuItem(QStringLiteral("Paste"))}; });
  GContextMenu* copyMenu =
      GContextMenu::attach(*copy, [] { return QList<GMenuItem>{GMenuItem(QStringLiteral("Copy"))}; });
  activate(top);
  // Both menus schedule a first wait, the one that will not match included.
  ASSERT_EQ(scheduled.size(), 2u);
  for (std::size_t i = 0; i < scheduled.size(); ++i) scheduled[i].second();  // the 2-s waits end
  ASSERT_EQ(scheduled.size(), 3u) << "only the matching menu waits the last 0.3 s";
  scheduled.back().second();
  QCoreApplication::processEvents();
  EXPECT_TRUE(copyMenu->isOpen());
  EXPECT_FALSE(pasteMenu->isOpen());
  EXPECT_TRUE(GDropdownEvidence::menuOpened());
  copyMenu->setOpen(false);
  // The flag, the presenter's setting, the environment variable and the scheduler are shared by
  // the whole process, so they are put back here to keep later tests independent of this one.
  GDropdownEvidence::menuOpened() = false;
  GDropdownPresenter::keepOpenWhenInactive = false;
  qunsetenv("ZOETRA_EVIDENCE_OPEN_MENU");
  // The recorder refers to a local vector and must not be called once the test has returned. This
  // replacement uses real timers bound to the context object, so a callback is dropped if its
  // object is destroyed first.
  GDropdownEvidence::setScheduler([](int ms, QObject* context, std::function<void()> run) {
    QTimer::singleShot(ms, context, std::move(run));
  });
}

// Curve editor --------------------------------------------------------------------------------------

namespace {

// Gives a handle's centre in canvas coordinates by subtracting the canvas origin from its place in
// the editor. The conversion to QRectF keeps the centre exact: a rectangle 14 wide starting at 0
// has its centre at 7, while the integer QRect would give 6.
QPointF handleCentre(const GCurveEditor& editor, int index) {
  return QRectF(editor.handles()[index]->geometry()).center() - GCurveEditor::canvasOrigin();
}

}  // namespace

TEST(CurveEditor, seedsAndNumbersWhateverTheLocale) {
  // The default locale belongs to the whole process, so it is saved here and restored at the end.
  // The checks in between do not stop the test on failure, so the restore is reached either way.
  // German writes a decimal comma, which would show if the text followed the locale.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    QList<double> seed;
    const char* shown;
  };
  // A seed with other than four numbers, or with one that is not finite, is replaced as a whole:
  // {0.3, nan, 0.6, 1} does not keep its 0.3. Values outside 0 to 1 are accepted for y, as -0.5
  // and 1.5 show, and 0.125 is displayed as 0.12.
  const Case cases[] = {
      {{1, 2, 3}, "0.25, 0.10, 0.25, 1.00"},          {{1, 2, 3, 4, 5}, "0.25, 0.10, 0.25, 1.00"},
      {{0.3, nan, 0.6, 1}, "0.25, 0.10, 0.25, 1.00"}, {{0.3, 1, inf, 1}, "0.25, 0.10, 0.25, 1.00"},
      {{0.42, 0, 0.58, 1}, "0.42, 0.00, 0.58, 1.00"}, {{0.125, -0.5, 1, 1.5}, "0.12, -0.50, 1.00, 1.50"},
  };
  for (const Case& c : cases) {
    GCurveEditor editor(c.seed, {});
    EXPECT_EQ(editor.numbersText(), QString::fromLatin1(c.shown));
  }
  QLocale::setDefault(before);
}

TEST(CurveEditor, presetsAndDragging) {
  QWidget top;
  top.resize(500, 300);
  std::vector<GCurveEditor::Points> commits;
  auto* editor = new GCurveEditor(
      {0.3, std::numeric_limits<double>::quiet_NaN(), 0.6, 1},
      [&](const GCurveEditor::Points& points) { commits.push_back(points); }, &top);
  editor->move(20, 20);
  editor->resize(editor->sizeHint());
  activate(top);

  // Overshoot: the first handle's centre on the top edge, half of it above the canvas.
  QTest::mouseClick(editor->presetButtons()[4], Qt::LeftButton);
  ASSERT_EQ(commits.size(), 1u);
  // The comparison is exact, so the preset's own numbers must reach the callback, without the
  // small errors a round trip through pixel positions could bring.
  EXPECT_EQ(commits.back(), (GCurveEditor::Points{0.3, 1.5, 0.6, 1}));
  // The canvas runs downwards while the curve's y runs upwards, so y 1.5, the top of the range,
  // lands at pixel 0. The x of 0.3 lands at pixel 54.
  EXPECT_EQ(handleCentre(*editor, 0), QPointF(54, 0));
  EXPECT_EQ(editor->numbersText(), QStringLiteral("0.30, 1.50, 0.60, 1.00"));
  QTest::mouseClick(editor->presetButtons()[0], Qt::LeftButton);
  EXPECT_EQ(handleCentre(*editor, 0), GCurveEditor::toCanvas({0, 0}));
  EXPECT_EQ(handleCentre(*editor, 1), GCurveEditor::toCanvas({1, 1}));
  // Cleared so that the counts below concern the handles alone, without the two preset clicks.
  commits.clear();

  // A drag commits once, on release, and clamps to the canvas's range.
  QWidget* second = editor->handles()[1];
  QTest::mousePress(second, Qt::LeftButton, {}, QPoint(7, 7));
  // The local position stays at (7, 7) and just the global one changes. The handle moves under the
  // pointer during a drag, so a local position would shift with it; the global one is the reliable
  // measure. The target is far up and to the right, so the second handle stops at x 1 and y 1.5.
  QMouseEvent move(QEvent::MouseMove, QPointF(7, 7), second->mapToGlobal(QPointF(300, -200)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(second, &move);
  EXPECT_TRUE(commits.empty()) << "nothing while it moves";
  EXPECT_EQ(editor->numbersText(), QStringLiteral("0.00, 0.00, 1.00, 1.50")) << "the text follows";
  // The global point is worked out again from where the handle is now. It lies far down and to the
  // left, so x stops at 0 and y at -0.5.
  QMouseEvent below(QEvent::MouseMove, QPointF(7, 7), second->mapToGlobal(QPointF(-400, 900)), Qt::NoButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(second, &below);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(7, 7), second->mapToGlobal(QPointF(-400, 900)),
                      Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(second, &release);
  ASSERT_EQ(commits.size(), 1u);
  // One commit covers the press, both moves and the release, and it carries the final position,
  // not the earlier one at the top right.
  EXPECT_EQ(commits.back(), (GCurveEditor::Points{0, 0, 0, -0.5}));

  // A click without moving commits once, with the handle at the exact click point.
  QWidget* first = editor->handles()[0];
  // Mapped before the click, because the click moves the handle and the same local point would
  // then lie somewhere else in the editor.
  const QPoint click = first->mapTo(editor, QPoint(10, 3));
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(10, 3));
  ASSERT_EQ(commits.size(), 2u);
  const QPointF value = GCurveEditor::fromCanvas(QPointF(click) - GCurveEditor::canvasOrigin());
  EXPECT_EQ(commits.back()[0], value.x());
  EXPECT_EQ(commits.back()[1], value.y());
  // The editor was created with a NaN in its seed, and none of it may survive into what is
  // committed.
  for (double number : commits.back()) EXPECT_TRUE(std::isfinite(number));

  EXPECT_EQ(accessible(*first)->text(QAccessible::Name), QStringLiteral("First handle"));
  EXPECT_EQ(accessible(*second)->text(QAccessible::Name), QStringLiteral("Second handle"));
  EXPECT_EQ(accessible(*second)->text(QAccessible::Value), QStringLiteral("0.00, -0.50"));
}

// Keyframe button -----------------------------------------------------------------------------------

TEST(KeyframeButton, statesTextsAndHover) {
  const ZoetraPalette& colours = G::palette();
  using State = GKeyframeButton::State;
  struct Case {
    State state;
    const char *name, *hint, *value;
    QColor fill, border, hoverBorder;
  };
  // The states none and animated share their name and hint, since in both a click would add a
  // keyframe; the accessible value and the border tell them apart. Hovering changes the border in
  // the state none and nothing in the others.
  const Case cases[] = {
      {State::none, "Add Scale keyframe", "Add a keyframe at the playhead", "Not animated", Qt::transparent,
       colours.textMuted(), colours.textSecondary()},
      {State::animated, "Add Scale keyframe", "Add a keyframe at the playhead", "Animated", Qt::transparent,
       colours.accent(), colours.accent()},
      {State::keyed, "Remove Scale keyframe", "Remove the keyframe at the playhead", "Keyframe here",
       colours.accent(), colours.accent(), colours.accent()},
  };
  for (const Case& c : cases) {
    int runs = 0;
    GKeyframeButton button(QStringLiteral("Scale"), State::none, [&] { ++runs; });
    // The state arrives from the caller after the button exists, as an inspector passes it.
    button.setState(c.state);
    EXPECT_EQ(button.size(), QSize(16, 16));
    QAccessibleInterface* element = accessible(button);
    EXPECT_EQ(element->text(QAccessible::Name), QString::fromLatin1(c.name));
    EXPECT_EQ(element->text(QAccessible::Description), QString::fromLatin1(c.hint));
    EXPECT_EQ(element->text(QAccessible::Value), QString::fromLatin1(c.value));
    ASSERT_TRUE(GTooltip::of(button));
    // The same hint serves as the tooltip and the accessible description, so the two must stay in
    // step when the state changes.
    EXPECT_EQ(GTooltip::of(button)->text(), QString::fromLatin1(c.hint));
    EXPECT_EQ(button.fillColor(), c.fill);
    EXPECT_EQ(button.borderColor(), c.border);
    testkit::enter(button);
    EXPECT_EQ(button.borderColor(), c.hoverBorder);
    EXPECT_EQ(button.fillColor(), c.fill);
    testkit::leave(button);
    button.show();
    // A corner of the square, outside the diamond, still runs the action; the look stays.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(runs, 1);
    // A click runs the action but does not change the state. The caller has to pass the new state
    // in through setState.
    EXPECT_EQ(button.state(), c.state);
    // Centre pixel: solid accent only when keyed.
    const QColor centre = pixelAt(button, QPoint(8, 8));
    if (c.state == State::keyed)
      EXPECT_TRUE(testkit::sameColour(centre, colours.accent()));
    else
      EXPECT_EQ(centre.alpha(), 0) << "a clear middle";
  }
}

// Pictures --------------------------------------------------------------------------------------------

TEST(Editors, pictures) {
  for (bool dark : {false, true}) {
    // Created before the page, so the widgets are built under this theme, and destroyed after it,
    // so the theme stays in force until they are gone.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    GShowcaseFrame page;
    page.resize(640, 720);
    auto* well = new GColorWell(QStringLiteral("Fill"), QStringLiteral("#E5484DFF"), true);
    well->setFixedWidth(180);
    auto* target = new QWidget;
    target->setFixedSize(280, 40);
    GContextMenu* menu = GContextMenu::attach(*target, [] {
      return QList<GMenuItem>{
          GMenuItem(QStringLiteral("Split at Playhead"), QStringLiteral("scissors")),
          GMenuItem(QStringLiteral("Duplicate"), QStringLiteral("doc.on.doc")),
          GMenuItem(QStringLiteral("Paste"), std::nullopt, GMenuItem::Role::normal, true),
          GMenuItem::divider(),
          GMenuItem(QStringLiteral("Delete Clip"), QStringLiteral("trash"), GMenuItem::Role::destructive),
      };
    });
    auto* transparent = new GColorWell(QStringLiteral("Matte"), QStringLiteral("#FF000000"), true);
    transparent->setFixedWidth(140);
    page.addSection(GShowcaseFrame::row({well, transparent, target}, 24));
    auto* spacer = new QWidget;
    spacer->setFixedSize(10, 250);
    page.addSection(spacer);
    page.addSection(new GCurveEditor({0.42, 0, 0.58, 1}, {}));
    using State = GKeyframeButton::State;
    page.addSection(GShowcaseFrame::row({new GKeyframeButton(QStringLiteral("Scale"), State::none, {}),
                                         new GKeyframeButton(QStringLiteral("Scale"), State::animated, {}),
                                         new GKeyframeButton(QStringLiteral("Scale"), State::keyed, {})},
                                        12));
    activate(page);
    QTest::mouseClick(well, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(well->isOpen());
    // Opening the menu from code supplies no pointer position, so the anchor is set by hand first,
    // in the page's coordinates.
    menu->dropdown().presenter().anchorPoint = target->mapTo(&page, QPoint(40, 20));
    menu->setOpen(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->list());
    menu->list()->setHighlighted(1);
    const QImage picture = testkit::grab(page);
    // The theme is part of the file name, so the second pass does not overwrite the picture from
    // the first.
    EXPECT_TRUE(
        picture.save(testkit::artefactPath(QStringLiteral("editors-%1.png").arg(dark ? "dark" : "light"))));
    // The well's popover and the menu float over the page, each inside it with its words drawn.
    const auto placeOf = [&](const QWidget& widget) {
      // Goes through global coordinates because mapTo would require the page to be an ancestor of
      // the widget, which this does not have to assume for floating ones.
      return QRect(page.mapFromGlobal(widget.mapToGlobal(QPoint(0, 0))), widget.size());
    };
    ASSERT_NE(well->entry(), nullptr);
    // Both pointers are cast to the same type because a braced list in a range loop needs elements
    // of a single type.
    for (const QWidget* floating :
         {static_cast<const QWidget*>(well->entry()), static_cast<const QWidget*>(menu->list())}) {
      SCOPED_TRACE(floating->metaObject()->className());
      EXPECT_TRUE(page.rect().contains(placeOf(*floating)));
      EXPECT_TRUE(testkit::writtenIn(picture, placeOf(*floating)));
    }
    // Both floating parts are closed and pending events processed while the page and its widgets
    // still exist, before the next theme begins.
    menu->setOpen(false);
    well->setOpen(false);
    QCoreApplication::processEvents();
  }
}
