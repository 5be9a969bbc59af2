// The menu bar's commands on a real ready window: which items each document state enables, the
// titles that follow the document, what items do, how their use is noted, the keys of the items
// next to typing, the Edit menu's clipboard items on a text field and on the timeline, and About.
#include "Views/ZoetraCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "Base/ZoetraVersion.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/ZoetraHeaderStrip.h"
#include "DesignSystem/Components/ZoetraTitlebar.h"
#include "Document/EditSliceKit.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/DocumentWindowKit.h"

namespace zoetra {
namespace {

using testing::commandNotes;
using testing::DocumentWindowKit;
using testing::TrackRow;

// A shown, focused document window on two clips whose header strip holds a menu bar of commands
// of its own, following whatever model `focused` names (the window's by default).
struct MenuWindow {
  DocumentWindowKit window;
  ShellCommands shell;
  DocumentWindowSlices* focused = nullptr;
  ZoetraCommands commands{[this] { return focused; }, &shell};

  explicit MenuWindow(const DocumentWindowRegions& regions = DocumentWindowRegions::standIns())
      : window(regions) {
    testing::open(model(), testing::projectOf({{"t1", {{"c1", 0, 2}, {"c2", 2, 2}}}}), &window.document);
    focused = window.model.get();
    window.view->headerStrip().setLeading(commands.makeMenuBar());
    // The process's own menu bar, made with the window, goes: its keys would compete with these.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.show();
    window.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
    testing::setWindow(model(), window.view->windowHandle());
    commands.refresh();
    ZoetraEventSink::shared().clearDelivered();
  }

  DocumentWindowSlices& model() { return *window.model; }
  QAction& item(const char* id) {
    QAction* found = commands.action(QString::fromLatin1(id));
    EXPECT_TRUE(found) << id;
    return *found;
  }
  QMenuBar& bar() { return *qobject_cast<QMenuBar*>(window.view->headerStrip().leading()); }

  // Opens the menu titled `title` with a click on the menu bar, as the pointer does.
  QMenu& open(const QString& title) {
    for (QAction* entry : bar().actions()) {
      if (entry->text() != title) continue;
      QTest::mouseClick(&bar(), Qt::LeftButton, {}, bar().actionGeometry(entry).center());
      EXPECT_TRUE(QTest::qWaitForWindowExposed(entry->menu())) << title.toStdString();
      return *entry->menu();
    }
    ADD_FAILURE() << "no menu " << title.toStdString();
    return *bar().actions().front()->menu();
  }
  // The item titled `title` of an open menu.
  static QAction* itemOf(QMenu& menu, const QString& title) {
    for (QAction* each : menu.actions())
      if (each->text() == title) return each;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
  }
  // Chooses an item of a menu with two clicks; false when it was dimmed (the menu is then closed).
  bool choose(const QString& title, const QString& item) {
    QMenu& menu = open(title);
    QAction* chosen = itemOf(menu, item);
    if (!chosen || !chosen->isEnabled()) {
      menu.close();
      return false;
    }
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(chosen).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 10000));
    return true;
  }
};

TEST(ZoetraCommands, TheHeadersWordmarkStaysClearOfTheMenusInNarrowWindows) {
  MenuWindow window;
  ZoetraHeaderStrip& strip = window.window.view->headerStrip();
  auto* wordmark = new ZoetraTitlebarWordmarkView(&strip);
  // The strip places a view added from outside once it is fully made.
  QCoreApplication::processEvents();
  for (const int width : {1280, 960, 640, 400}) {
    SCOPED_TRACE(width);
    strip.resize(width, ZoetraHeaderStrip::height);
    const QRect menus = window.bar().geometry();
    if (width == 1280) {
      EXPECT_TRUE(wordmark->isVisibleTo(&strip));
      EXPECT_NEAR(wordmark->geometry().center().x(), width / 2, 1) << "centred where there is room";
    }
    if (!wordmark->isVisibleTo(&strip)) continue;
    EXPECT_GT(wordmark->geometry().left(), menus.right()) << "not over the menus";
    EXPECT_LE(wordmark->geometry().right(), width);
  }
  strip.resize(400, ZoetraHeaderStrip::height);
  EXPECT_FALSE(wordmark->isVisibleTo(&strip)) << "too narrow for both";
}

TEST(ZoetraCommands, MenusComeInOrderWithTheirItemsAndLinuxWording) {
  MenuWindow w;
  std::vector<QString> menus;
  for (QAction* menu : w.bar().actions()) menus.push_back(menu->text());
  EXPECT_EQ(menus, (std::vector<QString>{"File", "Edit", "View", "Playback", "Timeline", "Debug", "Help"}));
  EXPECT_FALSE(w.bar().isNativeMenuBar());
  EXPECT_EQ(w.item("export.sheet").shortcut(), QKeySequence("Ctrl+Alt+E"));
  EXPECT_EQ(w.item("nav.goStart").text(), "Go to Start  (Shift+I)");
  EXPECT_EQ(w.item("clip.delete").text(), "Delete Clip  (Del)");
  EXPECT_EQ(w.item("clip.rippleDelete").text(), "Ripple Delete  (Shift+Del)");
  EXPECT_EQ(w.item("nav.stepPrev").text(), "Previous Frame  (←)");
  // The inspector's digits are not in menu order.
  EXPECT_EQ(w.item("view.inspector.animate").shortcut(), QKeySequence("Ctrl+Alt+6"));
  EXPECT_EQ(w.item("view.inspector.settings").shortcut(), QKeySequence("Ctrl+Alt+4"));
  // No application menu on this desktop: About and the update check close the Help menu.
  const auto titles = [&](int menu) {
    std::vector<QString> items;
    for (QAction* each : w.bar().actions()[menu]->menu()->actions()) items.push_back(each->text());
    return items;
  };
  EXPECT_EQ(titles(6), (std::vector<QString>{"Send Feedback…", "", "About Zoetra", "Check for Updates…"}));
  EXPECT_EQ(titles(1), (std::vector<QString>{"Undo", "Redo", "", "Cut", "Copy", "Paste", "Delete", "",
                                             "Select All", "", "Settings…"}));
  for (const auto& [id, keys] :
       {std::pair{"edit.cut", "Ctrl+X"}, std::pair{"edit.copy", "Ctrl+C"}, std::pair{"edit.paste", "Ctrl+V"},
        std::pair{"edit.delete", "Del"}, std::pair{"edit.selectAll", "Ctrl+A"}})
    EXPECT_EQ(w.item(id).shortcut(), QKeySequence(keys)) << id;
}

TEST(ZoetraCommands, EditItemsActOnTheFocusedTextFieldThroughTheMenu) {
  MenuWindow w;
  auto* field = new QLineEdit(w.window.view.get());
  field->show();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("hello world"));
  QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(field->selectedText(), "world");
  QClipboard& clipboard = *QGuiApplication::clipboard();

  ASSERT_TRUE(w.choose("Edit", "Copy"));
  EXPECT_EQ(clipboard.text(), "world");
  EXPECT_EQ(field->text(), "hello world");
  ASSERT_TRUE(w.choose("Edit", "Cut"));
  EXPECT_EQ(field->text(), "hello ");
  QTest::keyClick(field, Qt::Key_Home);
  ASSERT_TRUE(w.choose("Edit", "Paste"));
  EXPECT_EQ(field->text(), "worldhello ");
  ASSERT_TRUE(w.choose("Edit", "Select All"));
  EXPECT_EQ(field->selectedText(), "worldhello ");
  ASSERT_TRUE(w.choose("Edit", "Delete"));
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(commandNotes(), (std::vector<std::string>{"edit.copy menu", "edit.cut menu", "edit.paste menu",
                                                      "edit.selectall menu", "edit.delete menu"}));

  // An empty field has nothing to cut, copy, delete or select; a read-only one takes no paste.
  field->setReadOnly(true);
  QMenu& edit = w.open("Edit");
  for (const char* dimmed : {"Cut", "Copy", "Paste", "Delete", "Select All"})
    EXPECT_FALSE(MenuWindow::itemOf(edit, dimmed)->isEnabled()) << dimmed;
  edit.close();
  // The keys stay the field's own: the menu's shortcuts do not take them.
  field->setReadOnly(false);
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("abc"));
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard.text(), "abc");
  EXPECT_EQ(w.model().selection().selectedClipIDs().size(), 0);
}

TEST(ZoetraCommands, WithoutTextTheEditItemsOfferWhatTheTimelineDoes) {
  MenuWindow w;
  w.window.view->setFocus();
  QGuiApplication::clipboard()->setText(QStringLiteral("text to paste"));
  // The timeline keeps no clipboard of clips: those items stay dimmed.
  EXPECT_FALSE(w.choose("Edit", "Cut"));
  EXPECT_FALSE(w.choose("Edit", "Copy"));
  EXPECT_FALSE(w.choose("Edit", "Paste"));
  EXPECT_FALSE(w.choose("Edit", "Delete")) << "nothing is selected";
  ASSERT_TRUE(w.choose("Edit", "Select All"));
  EXPECT_EQ(w.model().selection().selectedClipIDs().size(), 2u);
  testing::setSelectedClipID(w.model(), QStringLiteral("c2"));
  ASSERT_TRUE(w.choose("Edit", "Delete"));
  ASSERT_EQ(w.model().allClips().size(), 1u);
  EXPECT_EQ(w.model().allClips().front().id, "c1");
}

TEST(ZoetraCommands, AboutShowsTheVersionOverTheWindowOnce) {
  MenuWindow w;
  ASSERT_TRUE(w.choose("Help", "About Zoetra"));
  // The dialog holds the window, its menus included; the item again adds no second one.
  w.item("app.about").trigger();
  QList<GDialogPresenter*> shown = w.window.view->findChildren<GDialogPresenter*>("about");
  ASSERT_EQ(shown.size(), 1);
  ASSERT_TRUE(shown.front()->isPresented());
  GDialogSurface* about = shown.front()->surface();
  ASSERT_NE(about, nullptr);
  ASSERT_EQ(about->buttons().size(), 1);
  const QString version = QStringLiteral("Version ") + zoetraVersion();
  QStringList texts;
  for (const QLabel* label : about->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join(u'\n').contains(version)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains("Zoetra"));
  QTest::mouseClick(about->buttons().front(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w.window.view->findChildren<GDialogPresenter*>("about").isEmpty(); }, 10000));
}

TEST(ZoetraCommands, EachDocumentStateEnablesItsItems) {
  // Columns: no document, a loading document with a clip selected, a ready one, a ready one
  // exporting.
  struct Row {
    const char* id;
    bool none, loadingWithClip, ready, exporting;
  };
  const std::vector<Row> rows = {
      {"file.new", true, true, true, true},
      {"file.save", true, true, true, true},
      {"playback.toggle", false, false, true, true},
      {"timeline.addTrack", false, false, true, true},
      {"export.create", false, false, true, false},
      {"export.copyGif", false, false, true, false},
      {"export.cancel", false, false, false, true},
      {"file.collectMedia", false, false, false, false},  // every asset lies in the package
      {"clip.duplicate", false, true, false, false},
      {"clip.rippleDelete", false, true, false, false},
      {"view.toggleMediaBin", false, false, true, true},
      {"view.inspector.frames", false, false, true, true},
      {"view.inspector.settings", true, true, true, true},
      {"view.toggleInspector", true, true, true, true},
      {"view.commandPalette", false, true, true, true},
      {"debug.designSystem", true, true, true, true},
      {"help.feedback", false, false, false, false},
      {"app.checkUpdates", false, false, false, false},
      // An untitled project has no saved version to go back to; nothing is recording.
      {"file.revert", false, false, false, false},
      {"capture.stop", false, false, false, false},
  };
  ZoetraIntegration::resetToDefaults();
  MenuWindow w;
  const auto states = [&](const Row& row) {
    return std::vector<bool>{row.none, row.loadingWithClip, row.ready, row.exporting};
  };
  std::vector<std::function<void()>> setUps = {
      [&] { w.focused = nullptr; },
      [&] {
        w.focused = &w.model();
        testing::setSelectedClipID(w.model(), QStringLiteral("c1"));
        testing::setPhase(w.model(), DocumentPhase::loading(QStringLiteral("a.zoetra")));
      },
      [&] {
        testing::setSelectedClipID(w.model(), std::nullopt);
        testing::setPhase(w.model(), DocumentPhase::ready());
      },
      [&] { testing::exportsOf(w.model()).setExportState(DocumentExportState::running()); },
  };
  std::vector<std::vector<bool>> seen(rows.size());
  for (const auto& setUp : setUps) {
    setUp();
    w.commands.refresh();
    for (std::size_t r = 0; r < rows.size(); ++r) seen[r].push_back(w.item(rows[r].id).isEnabled());
  }
  for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(seen[r], states(rows[r])) << rows[r].id;

  // With no document the toggles read their Show forms, and the ones left enabled only note.
  w.focused = nullptr;
  w.commands.refresh();
  EXPECT_EQ(w.item("playback.toggle").text(), "Play  (Space)");
  EXPECT_EQ(w.item("view.toggleMediaBin").text(), "Show Media");
  EXPECT_EQ(w.item("view.toggleInspector").text(), "Show Inspector");
  const bool inspectorWas = w.model().panels().inspectorVisible();
  w.item("view.toggleInspector").trigger();
  EXPECT_EQ(w.model().panels().inspectorVisible(), inspectorWas);
  EXPECT_EQ(commandNotes(), std::vector<std::string>{"view.toggleinspector menu"});
}

TEST(ZoetraCommands, TitlesFollowTheDocument) {
  MenuWindow w;
  w.model().panels().showMediaBin(true);
  w.model().panels().showInspector(true);
  EXPECT_EQ(w.item("view.toggleMediaBin").text(), "Hide Media");
  EXPECT_EQ(w.item("view.toggleInspector").text(), "Hide Inspector");
  w.item("playback.toggle").trigger();
  EXPECT_TRUE(w.model().transport().isPlaying());
  EXPECT_EQ(w.item("playback.toggle").text(), "Pause  (Space)");
  w.item("view.toggleInspector").trigger();
  EXPECT_EQ(w.item("view.toggleInspector").text(), "Show Inspector");
}

TEST(ZoetraCommands, ZoomInStopsAtTheLimitAndZoomOutUndoesZoomIn) {
  MenuWindow w;
  const double start = w.model().viewport().zoom();
  w.item("timeline.zoomIn").trigger();
  EXPECT_DOUBLE_EQ(w.model().viewport().zoom(), std::min(start * 1.5, DocumentWindowSlices::timelineZoomMax));
  w.item("timeline.zoomOut").trigger();
  EXPECT_NEAR(w.model().viewport().zoom(), start, 1e-9);
  w.model().setTimelineZoom(DocumentWindowSlices::timelineZoomMax);
  w.item("timeline.zoomIn").trigger();
  EXPECT_DOUBLE_EQ(w.model().viewport().zoom(), DocumentWindowSlices::timelineZoomMax);
}

TEST(ZoetraCommands, ItsKeyNotesAShortcutAndAClickAMenuChoice) {
  MenuWindow w;
  QTemporaryDir folder;
  w.window.document.setFileURL(QUrl::fromLocalFile(folder.filePath("a.zoetra")));
  QTest::keyClick(w.window.view.get(), Qt::Key_S, Qt::ControlModifier);
  w.item("file.save").trigger();
  EXPECT_EQ(commandNotes(), (std::vector<std::string>{"file.save shortcut", "file.save menu"}));

  // A disabled item's key does nothing.
  ZoetraEventSink::shared().clearDelivered();
  testing::setPhase(w.model(), DocumentPhase::loading(QStringLiteral("a.zoetra")));
  QTest::keyClick(w.window.view.get(), Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(w.model().exportJobs().exportSheetVisible());
  EXPECT_TRUE(commandNotes().empty());
}

TEST(ZoetraCommands, UndoFollowsTheDocumentAndLeavesTypingToTheTextField) {
  MenuWindow w;
  w.model().addTrack();
  testing::nextTurn();
  const std::size_t tracks = w.model().snapshot()->tracks.size();
  EXPECT_EQ(w.item("edit.undo").text(), "Undo " + w.window.document.undoStack().undoText());
  EXPECT_TRUE(w.item("edit.undo").isEnabled());

  auto* field = new QLineEdit(w.window.view.get());
  field->show();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("abc"));
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(w.model().snapshot()->tracks.size(), tracks);

  field->clearFocus();
  w.window.view->setFocus();
  QTest::keyClick(w.window.view.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.model().snapshot()->tracks.size(), tracks - 1);
  EXPECT_EQ(w.item("edit.redo").text(), "Redo " + w.window.document.undoStack().redoText());
}

TEST(ZoetraCommands, AnOpenMenuLeavesTheItemsOnTheWindowBelow) {
  MenuWindow w;
  WindowRegistry& registry = w.window.kit.registry;
  ASSERT_EQ(ZoetraCommands::activeModel(registry), &w.model());
  QMenu* file = w.bar().actions().front()->menu();
  w.bar().setActiveAction(w.bar().actions().front());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  EXPECT_EQ(ZoetraCommands::activeModel(registry), &w.model());
  file->close();
}

TEST(ZoetraCommands, HelpItemsCallTheirHooksOnlyOnceInstalled) {
  ZoetraIntegration::resetToDefaults();
  MenuWindow w;
  EXPECT_FALSE(w.item("help.feedback").isEnabled());
  EXPECT_FALSE(w.item("app.checkUpdates").isEnabled());
  int checks = 0;
  ZoetraIntegration::checkForUpdates() = [&] { ++checks; };
  w.commands.refresh();
  EXPECT_TRUE(w.item("app.checkUpdates").isEnabled());
  w.item("app.checkUpdates").trigger();
  EXPECT_EQ(checks, 1);
  ZoetraIntegration::resetToDefaults();
}

TEST(ZoetraCommands, TheShellsActionsRunThroughItsRecord) {
  MenuWindow w;
  std::vector<QString> calls;
  w.shell.quit = [&] { calls.push_back("quit"); };
  w.shell.showStart = [&] { calls.push_back("start"); };
  w.shell.newRecording = [&](const QString& source) { calls.push_back("record " + source); };
  for (const char* id : {"file.new", "capture.camera", "app.quit"}) w.item(id).trigger();
  EXPECT_EQ(calls, (std::vector<QString>{"start", "record camera", "quit"}));
}

TEST(ZoetraCommands, StopRecordingIsOfferedOnlyWhileARecordingRuns) {
  MenuWindow w;
  bool recording = false;
  int stops = 0;
  w.shell.isRecording = [&] { return recording; };
  w.shell.stopRecording = [&] { ++stops; };
  for (const bool running : {false, true, false}) {
    recording = running;
    w.commands.refresh();
    EXPECT_EQ(w.item("capture.stop").isEnabled(), running);
    QTest::keyClick(w.window.view.get(), Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
  }
  EXPECT_EQ(stops, 1) << "its key stops only a running recording";
}

// A menu opened with the pointer over a caption being typed lends the keys for a moment: once the
// menu has pasted, the caption still has them, so Ctrl+A selects its text (not the clips) and Escape
// cancels the edit instead of committing it.
TEST(ZoetraCommands, AMenuGivesTheKeysBackToTheCaptionBeingEdited) {
  std::optional<bool> ended;  // outlives the window, whose closing ends the edit
  MenuWindow w;
  auto* caption = new GTextEditor(
      QStringLiteral("Caption"), QStringLiteral("Hello"), 60, false, false,
      [&](bool committed) { ended = committed; }, w.window.view.get());
  caption->setGeometry(300, 200, 240, 60);
  caption->show();
  QTest::mouseClick(caption->editor().viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(caption->editor().hasFocus());
  QTest::keyClick(&caption->editor(), Qt::Key_End, Qt::ControlModifier);
  QGuiApplication::clipboard()->setText(QStringLiteral(" world"));

  ASSERT_TRUE(w.choose("Edit", "Paste"));
  // A desktop's window stays active under its menus; the offscreen platform activates the menu and
  // leaves no window active once it closes.
  w.window.view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.view.get()));
  EXPECT_EQ(caption->editor().toPlainText(), "Hello world");
  EXPECT_TRUE(caption->editor().hasFocus()) << "the menu kept the keys";
  EXPECT_FALSE(ended.has_value()) << "the edit ended when the menu opened";

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(caption->editor().textCursor().selectedText(), "Hello world");
  EXPECT_TRUE(w.model().selection().selectedClipIDs().isEmpty());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(ended, std::optional<bool>(false)) << "Escape cancels";
  EXPECT_EQ(caption->value(), "Hello");
}

// A caption takes no tab character: Tab and Shift+Tab go on to the next and previous control.
TEST(ZoetraCommands, TabLeavesACaptionAsItLeavesAnyField) {
  MenuWindow w;
  auto* before = new QLineEdit(w.window.view.get());
  auto* caption = new GTextEditor(QStringLiteral("Caption"), QStringLiteral("Hi"), 60, false, false, {},
                                  w.window.view.get());
  auto* after = new QLineEdit(w.window.view.get());
  QWidget::setTabOrder(before, caption);
  QWidget::setTabOrder(caption, after);
  for (QWidget* each :
       {static_cast<QWidget*>(before), static_cast<QWidget*>(caption), static_cast<QWidget*>(after)})
    each->show();
  caption->editor().setFocus(Qt::MouseFocusReason);
  const struct {
    Qt::KeyboardModifiers modifiers;
    QWidget* lands;
  } cases[] = {{Qt::NoModifier, after}, {Qt::ShiftModifier, before}};
  for (const auto& c : cases) {
    caption->editor().setFocus(Qt::MouseFocusReason);
    QTest::keyClick(&caption->editor(), Qt::Key_Tab, c.modifiers);
    EXPECT_TRUE(c.lands->hasFocus()) << "with modifiers " << c.modifiers;
    EXPECT_EQ(caption->editor().toPlainText(), "Hi") << "no tab typed";
  }
}

// Whatever holds the keys over the window (a dialog, the export sheet, a popover) takes them as it
// opens, keeps Tab and Shift+Tab going round its own controls, lets no key of the window behind act
// (Ctrl+A would select the clips, Ctrl+B split one), and hands them back as it closes.
TEST(ZoetraCommands, WhatIsUpOverTheWindowHoldsTheKeysUntilItCloses) {
  struct Case {
    const char* name;
    std::function<void(MenuWindow&, QWidget& behind)> open;
  };
  const Case cases[] = {
      {"the About dialog",
       [](MenuWindow& w, QWidget&) {
         ASSERT_TRUE(w.choose("Help", "About Zoetra"));
         w.window.view->activateWindow();  // as a desktop leaves it under its menus
       }},
      {"the export sheet",
       [](MenuWindow&, QWidget& behind) {
         QTest::keyClick(&behind, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
       }},
      {"a popover",
       [](MenuWindow&, QWidget& behind) {
         GDropdown* popover = GDropdown::popover(behind, [](qreal, qreal) {
           auto* panel = new QWidget;
           auto* row = new QHBoxLayout(panel);
           for (const char* title : {"One", "Two", "Three"})
             row->addWidget(new GButton(QString::fromLatin1(title)));
           return panel;
         });
         popover->setPresented(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWindow w(DocumentWindowRegions::shared());
    auto* behind = new GButton(QStringLiteral("Behind"), {}, GButtonRole::secondary, GButtonSize::medium,
                               false, {}, w.window.view.get());
    behind->move(400, 300);
    behind->show();
    behind->setFocus(Qt::MouseFocusReason);
    const auto holder = [] {
      for (QWidget* at = QApplication::focusWidget(); at; at = at->parentWidget())
        if (qobject_cast<GDialogLayer*>(at) || qobject_cast<GDropdownCard*>(at)) return at;
      return static_cast<QWidget*>(nullptr);
    };
    c.open(w, *behind);
    ASSERT_TRUE(testing::waitFor([&] { return holder() != nullptr; })) << "it took the keys as it opened";
    QPointer<QWidget> held = holder();
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
      for (int i = 0; i < 24; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        ASSERT_EQ(holder(), held.data()) << "Tab number " << i + 1 << " with modifiers " << modifiers;
      }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(w.model().selection().selectedClipIDs().isEmpty()) << "Ctrl+A reached the timeline";
    EXPECT_EQ(w.model().allClips().size(), 2u) << "Ctrl+B reached the timeline";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(testing::waitFor([&] { return !held || !held->isVisible(); })) << "Escape closes it";
    EXPECT_TRUE(testing::waitFor([&] { return behind->hasFocus(); })) << "the keys came back";
  }
}

TEST(ZoetraCommands, DesignSystemIsOneKeptWindow) {
  QWidget* first = ZoetraCommands::showDesignSystem();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->windowTitle(), "Zoetra Design System");
  EXPECT_EQ(first->size(), QSize(760, 860));
  first->move(0, 0);
  first->close();
  QWidget* second = ZoetraCommands::showDesignSystem();
  EXPECT_EQ(second, first);
  EXPECT_TRUE(second->isVisible());
  EXPECT_LE((second->geometry().center() - second->screen()->availableGeometry().center()).manhattanLength(),
            2);
  second->close();
}

}  // namespace
}  // namespace zoetra
