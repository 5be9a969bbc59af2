// The keys of focused controls in the real windows: Return, keypad Enter and Space press the focused
// button of each window, Space there is never the document's Play, Escape out of a menu or the
// command palette gives the keys back, and a reader's press returns before what it opens.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "Document/EditSliceKit.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/DocumentKeyboard.h"
#include "Views/DocumentWindowKit.h"
#include "Views/Inspector/FilterPicker.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Settings/ZoetraSettingsView.h"
#include "Views/Settings/ZoetraSettingsWindow.h"
#include "Views/StartCard.h"
#include "Views/StartContent.h"

namespace zoetra {
namespace {

using testing::DocumentWindowKit;

constexpr std::int64_t oneSecond = 705'600'000;

// A shown, active document window with its real regions on a project of one 4-second adjustment
// clip, and the document's key map.
struct ClipWindow {
  DocumentWindowKit window{DocumentWindowRegions::shared()};
  DocumentKeyboard keyboard{[this] { return window.kit.registry.keyModel(); }};

  ClipWindow() {
    testing::open(model(), testing::projectOf({{"t1", {{"c1", 0, 4}}}}), &window.document);
    window.show();
    window.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
    testing::setWindow(model(), window.view->windowHandle());
    keyboard.install();
  }
  DocumentWindowSlices& model() { return *window.model; }
  bool playing() { return model().transport().isPlaying(); }
};

// A control of a window made for one case: the window's parts live as long as the case does.
struct Shown {
  std::shared_ptr<void> window;
  QWidget* control = nullptr;
  // Whether the press has had its effect.
  std::function<bool()> pressed;
  // Whether Space reached the document instead (Play).
  std::function<bool()> played = [] { return false; };
};

// Shows `widget` as an active window of its own.
void showActive(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
}

Shown startCard() {
  auto chosen = std::make_shared<int>(0);
  StartServices services;
  services.choose = [chosen](const std::vector<ContentType>&, bool) {
    ++*chosen;
    return std::vector<QUrl>{};
  };
  auto start = std::make_shared<StartContent>(
      ZoetraDesign::Layout::startWallSize, 0, [] {}, std::move(services));
  showActive(*start);
  return {start, start->cards().front(), [chosen] { return *chosen > 0; }};
}

Shown startEmpty() {
  auto ended = std::make_shared<QString>();
  auto tour = std::make_shared<OnboardingView>([ended](const QString& start) { *ended = start; });
  showActive(*tour);
  tour->advance();
  tour->advance();
  GButton* empty = nullptr;
  testing::waitFor(
      [&] { return (empty = testing::buttonTitled(*tour, QStringLiteral("Start Empty"))) != nullptr; });
  return {tour, empty, [ended] { return *ended == QStringLiteral("empty"); }};
}

Shown settingsCategory() {
  ZoetraSettingsWindow& settings = ZoetraSettingsWindow::show();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&settings));
  // A category other than the one shown: the window keeps its last one from an earlier case.
  QPointer<SettingsSidebarRow> other;
  for (SettingsSidebarRow* row : settings.findChildren<SettingsSidebarRow*>())
    if (!row->selected() && row->isVisible()) other = row;
  std::shared_ptr<void> closing(nullptr, [window = QPointer<QWidget>(&settings)](void*) {
    if (window) window->close();
  });
  return {closing, other, [other] { return other && other->selected(); }};
}

Shown addFilter() {
  auto window = std::make_shared<ClipWindow>();
  testing::setSelectedClipID(window->model(), QStringLiteral("c1"));
  window->model().panels().openInspector(InspectorTab::effects);
  QWidget* root = window->window.view.get();
  GButton* add = nullptr;
  testing::waitFor(
      [&] { return (add = testing::buttonTitled(*root, QStringLiteral("Add Filter…"))) != nullptr; });
  return {window, add,
          [root] {
            const FilterPicker* picker = root->findChild<FilterPicker*>();
            return picker && picker->isVisible();
          },
          [window] { return window->playing(); }};
}

Shown goToEnd() {
  auto window = std::make_shared<ClipWindow>();
  GButtonGroupSegment* end = nullptr;
  for (GButtonGroupSegment* segment : window->window.view->findChildren<GButtonGroupSegment*>())
    if (segment->item().title == QStringLiteral("Go to End") && segment->isVisible()) end = segment;
  DocumentWindowSlices* model = &window->model();
  return {window, end, [model] { return model->transport().clock().time() > 3 * oneSecond; },
          [window] { return window->playing(); }};
}

struct Key {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// Gives the control its window's keys as Tab would, then presses `key` there.
void pressFocused(const std::function<Shown()>& show, const Key& key) {
  Shown shown = show();
  ASSERT_NE(shown.control, nullptr);
  shown.control->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), shown.control);
  ASSERT_FALSE(shown.pressed());
  QTest::keyClick(shown.control, key.key, key.modifiers);
  EXPECT_TRUE(testing::waitFor(shown.pressed)) << "the focused button was not pressed";
  EXPECT_FALSE(shown.played()) << "the key reached the document";
}

TEST(FocusedButtons, ReturnEnterAndSpacePressTheFocusedButtonOfEachWindow) {
  struct Case {
    const char* button;
    std::function<Shown()> show;
  };
  const std::vector<Case> cases = {
      {"the start window's Open Video card", startCard},
      {"the first-run tour's Start Empty", startEmpty},
      {"a settings category", settingsCategory},
      {"the inspector's Add Filter…", addFilter},
      {"the footer's Go to End", goToEnd},
  };
  for (const Case& c : cases) {
    for (const Key& key : {Key{"Return", Qt::Key_Return, Qt::NoModifier},
                           Key{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                           Key{"Space", Qt::Key_Space, Qt::NoModifier}}) {
      SCOPED_TRACE(std::string(c.button) + ", " + key.name);
      pressFocused(c.show, key);
    }
  }
}

// Escape out of a menu the pointer opened gives the keys back to the control that had them, with
// its ring: Space there presses it again and never plays.
TEST(FocusedButtons, EscapeOutOfAMenuGivesTheKeysBack) {
  ClipWindow window;
  GButtonGroupSegment* end = nullptr;
  for (GButtonGroupSegment* segment : window.window.view->findChildren<GButtonGroupSegment*>())
    if (segment->item().title == QStringLiteral("Go to End") && segment->isVisible()) end = segment;
  ASSERT_NE(end, nullptr);
  QTest::keyClick(window.window.view.get(), Qt::Key_Tab);
  end->setFocus(Qt::TabFocusReason);
  QMenuBar* bar = window.window.view->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QAction* edit = nullptr;
  for (QAction* action : bar->actions())
    if (action->text() == QStringLiteral("Edit")) edit = action;
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit).center());
  ASSERT_TRUE(testing::waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  // The window's own focus child: a platform may leave the window inactive for a moment once a
  // popup has gone, and the child is where the keys go when it is active.
  QWidget* view = window.window.view.get();
  ASSERT_TRUE(testing::waitFor([&] { return view->focusWidget() == end; }))
      << "the keys went to "
      << (view->focusWidget() ? view->focusWidget()->metaObject()->className() : "nothing");
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  const GFocusRing* ring = GFocusRing::of(*window.window.view);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->target(), end);
  EXPECT_TRUE(ring->isVisible()) << "no ring shows where the keys are";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.playing());
  EXPECT_GT(window.model().transport().clock().time(), 3 * oneSecond);
}

// Escape out of the command palette, with or without a query typed, gives the keys back to the
// control that had them: Space there presses it and never plays.
TEST(FocusedButtons, EscapeOutOfThePaletteGivesTheKeysBack) {
  for (const QString& typed : {QString(), QStringLiteral("zoom")}) {
    SCOPED_TRACE(typed.isEmpty() ? "nothing typed" : "a query typed");
    ClipWindow window;
    QWidget* view = window.window.view.get();
    GButtonGroupSegment* start = nullptr;
    for (GButtonGroupSegment* segment : view->findChildren<GButtonGroupSegment*>())
      if (segment->item().title == QStringLiteral("Go to Start") && segment->isVisible()) start = segment;
    ASSERT_NE(start, nullptr);
    window.model().transport().seek(2 * oneSecond);
    QTest::keyClick(view, Qt::Key_Tab);
    start->setFocus(Qt::TabFocusReason);
    // As Ctrl+K does through the window's command; the kit's window has no menu bar of its own.
    window.model().panels().showPalette(true);
    ASSERT_TRUE(testing::waitFor([] {
      return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    })) << "the palette never took the keys";
    QWidget* field = QApplication::focusWidget();
    if (!typed.isEmpty()) QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_FALSE(window.model().panels().paletteVisible());
    ASSERT_TRUE(testing::waitFor([&] { return view->focusWidget() == start; }))
        << "the keys went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    const GFocusRing* ring = GFocusRing::of(*view);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->target(), start) << "no ring shows where the keys are";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.playing()) << "Space played";
    EXPECT_EQ(window.model().transport().clock().time(), 0) << "Space did not press Go to Start";
  }
}

// A reader's Press returns at once, though the button opens something that waits for the person
// (a file dialog runs an event loop of its own); the press follows on the next turn.
TEST(FocusedButtons, AReadersPressReturnsBeforeWhatItOpens) {
  QWidget window;
  bool waiting = false, done = false;
  auto* button = new GButton(
      QStringLiteral("Export…"), {}, GButtonRole::primary, GButtonSize::medium, false,
      [&] {
        waiting = true;
        QEventLoop dialog;
        QTimer::singleShot(0, &dialog, &QEventLoop::quit);
        dialog.exec();
        done = true;
      },
      &window);
  showActive(window);
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(reader->actionInterface(), nullptr);
  reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(waiting) << "the reader waited for what the press opened";
  EXPECT_TRUE(testing::waitFor([&] { return done; })) << "the press never came";
}

}  // namespace
}  // namespace zoetra
