// What a screen reader meets in the real windows: Qt's accessibility tree of a document window, its
// export sheet and an open select, the settings window, the first-run sheet and the close question,
// read as AT-SPI reads it (roles, names, values, actions, indices), and the events readers follow
// while the keyboard moves, in the palette too; a timeline clip a reader gives the keys.
#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "App/Document/DocumentController.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "App/Model/Window/InspectorSlice.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GDropdownList.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GSelect.h"
#include "Document/DocumentSliceKit.h"
#include "Support/FixtureMovies.h"
#include "Support/WidgetKit.h"
#include "Views/CommandPalette.h"
#include "Views/DocumentWindow.h"
#include "Views/DocumentWindowKit.h"
#include "Views/ExportSheet/ExportSheet.h"
#include "Views/Inspector/FrameGrid.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Onboarding/OnboardingWindow.h"
#include "Views/Settings/ZoetraSettingsWindow.h"

namespace zoetra {
namespace {

bool oneOf(QAccessible::Role role, std::initializer_list<QAccessible::Role> roles) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Roles a person operates: each needs a name and an action beyond taking the focus.
bool operated(QAccessible::Role role) {
  return oneOf(role,
               {QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
                QAccessible::SpinBox, QAccessible::Slider, QAccessible::ScrollBar, QAccessible::ListItem,
                QAccessible::MenuItem, QAccessible::PageTab, QAccessible::Link});
}

// Roles whose value a reader says after the name.
bool valued(QAccessible::Role role) {
  return oneOf(role, {QAccessible::ComboBox, QAccessible::SpinBox, QAccessible::Slider,
                      QAccessible::ScrollBar, QAccessible::ProgressBar});
}

// What the desktop's bridge reads of a select: its text (it forwards only numbers as values).
QString selectText(QAccessibleInterface& node) {
  QAccessibleTextInterface* text = node.textInterface();
  return text ? text->text(0, text->characterCount()) : QString();
}

std::string roleWords(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Window:
      return "frame";
    case QAccessible::Dialog:
      return "dialog";
    case QAccessible::Button:
      return "push button";
    case QAccessible::CheckBox:
      return "check box";
    case QAccessible::ComboBox:
      return "combo box";
    case QAccessible::SpinBox:
      return "spin button";
    case QAccessible::Slider:
      return "slider";
    case QAccessible::ScrollBar:
      return "scroll bar";
    case QAccessible::EditableText:
      return "text";
    case QAccessible::List:
      return "list";
    case QAccessible::ListItem:
      return "list item";
    case QAccessible::MenuItem:
      return "menu item";
    case QAccessible::Client:
      return "filler";
    case QAccessible::NoRole:
      return "invalid";
    default:
      return "role " + std::to_string(static_cast<int>(role));
  }
}

// What a reader says on reaching `node`: name, role, value and the states it reads.
std::string spoken(QAccessibleInterface& node) {
  std::string words = node.text(QAccessible::Name).toStdString();
  words += (words.empty() ? "" : ", ") + roleWords(node.role());
  if (const QString value = node.text(QAccessible::Value); !value.isEmpty())
    words += ", " + value.toStdString();
  const QAccessible::State state = node.state();
  if (state.checkable) words += state.checked ? ", checked" : ", not checked";
  if (state.expandable) words += state.expanded ? ", expanded" : ", collapsed";
  if (state.selected) words += ", selected";
  if (state.disabled) words += ", unavailable";
  return words;
}

bool hasAction(QAccessibleInterface& node) {
  // Qt's bridge offers Increase and Decrease for anything with a value interface.
  if (node.valueInterface()) return true;
  QAccessibleActionInterface* actions = node.actionInterface();
  if (!actions) return false;
  QStringList names = actions->actionNames();
  names.removeAll(QAccessibleActionInterface::setFocusAction());
  return !names.isEmpty();
}

// The faults a reader meets under a root, each listed by what the reader says there.
struct Audit {
  std::vector<std::string> nameless, valueless, actionless, invalid, unreachable, misread;
  int controls = 0;

  void visit(QAccessibleInterface& node) {
    const QAccessible::State state = node.state();
    if (state.invisible) return;
    const QAccessible::Role role = node.role();
    const std::string said =
        spoken(node) + " (" + (node.object() ? node.object()->metaObject()->className() : "element") + ")";
    if (role == QAccessible::NoRole) invalid.push_back(said);
    if (operated(role) || state.focusable) {
      ++controls;
      if (node.text(QAccessible::Name).trimmed().isEmpty()) nameless.push_back(said);
    }
    // A select says its choice as its text, the way the desktop's bridge carries words; the others
    // carry a number a reader can read and set (a slider whose caption is hidden may have no value
    // text).
    if (valued(role) && (role == QAccessible::ComboBox ? selectText(node).isEmpty() : !node.valueInterface()))
      valueless.push_back(said);
    if (operated(role) && !state.disabled && !hasAction(node)) actionless.push_back(said);
    // What a reader takes a node for: a picture it can focus has nothing to say, a push button is
    // pressed by Press, a spin button is reached by Tab.
    const QAccessibleActionInterface* actions = node.actionInterface();
    if ((role == QAccessible::Graphic && state.focusable) ||
        (role == QAccessible::Button &&
         !(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()))) ||
        (role == QAccessible::SpinBox && !state.focusable))
      misread.push_back(said + (state.focusable ? ", focusable" : ""));
    for (int i = 0; i < node.childCount(); ++i) {
      QAccessibleInterface* child = node.child(i);
      if (!child) continue;
      // A reader walks up as well as down: each child must find itself in its parent.
      QAccessibleInterface* parent = child->parent();
      if (!parent || parent->indexOfChild(child) != i) unreachable.push_back(spoken(*child));
      visit(*child);
    }
  }
};

std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "\n    " + item;
  return text;
}

// Records the focus and selection events readers follow, and says what a reader says at each focus.
struct Events {
  static inline Events* current = nullptr;
  std::vector<std::string> focus;
  std::vector<std::string> selection;
  std::vector<std::string> described;
  QAccessible::UpdateHandler previous;

  Events() {
    current = this;
    // As an assistive tool's bus does: without it Qt sends no event anywhere.
    platform()->setActive(true);
    previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      QAccessibleInterface* node = event->accessibleInterface();
      if (!current || !node) return;
      if (event->type() == QAccessible::Focus) current->focus.push_back(spoken(*node));
      if (event->type() == QAccessible::Selection) current->selection.push_back(spoken(*node));
      if (event->type() == QAccessible::DescriptionChanged)
        current->described.push_back(node->text(QAccessible::Description).toStdString());
    });
  }
  ~Events() {
    QAccessible::installUpdateHandler(previous);
    platform()->setActive(false);
    current = nullptr;
  }
  void clear() {
    focus.clear();
    selection.clear();
    described.clear();
  }
  static QPlatformAccessibility* platform() {
    return QGuiApplicationPrivate::platformIntegration()->accessibility();
  }
};

// A real document window on a project made from a short movie, so that the inspector shows the
// GIF settings: edited and untitled, so closing it asks.
struct MovieDocument {
  QTemporaryDir folder;
  QPointer<ZoetraProjectDocument> document;
  QWidget* window = nullptr;

  MovieDocument() {
    installDocumentWindows();
    const std::filesystem::path fixture =
        testing::fixtureMovie({.width = 160, .height = 90, .fps = 10, .frames = 20});
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("city.") + QFileInfo(fixture).suffix());
    EXPECT_TRUE(QFile::copy(QString::fromStdString(fixture.string()), movie));
    document = ZoetraProjectDocument::importing(QUrl::fromLocalFile(movie), DocumentController::shared());
    DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    EXPECT_TRUE(testing::waitFor([&] { return model().phase().kind == DocumentPhase::Kind::ready; }));
    window = QWidget::find(model().window()->winId());
    // The inspector's GIF settings follow the first snapshot a turn later.
    EXPECT_TRUE(testing::waitFor([&] {
      const QList<GInspectorRow*> rows = window->findChildren<GInspectorRow*>();
      return std::any_of(rows.begin(), rows.end(), [](GInspectorRow* row) { return row->isVisible(); });
    }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  ~MovieDocument() {
    if (document) document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  DocumentWindowSlices& model() const { return testing::sliceOf(document->model()); }
  ExportSheet* openExportSheet() {
    model().exportOperations().setExportSheetVisible(true);
    EXPECT_TRUE(testing::waitFor([&] { return window->findChild<ExportSheet*>() != nullptr; }));
    return window->findChild<ExportSheet*>();
  }
  // The inspector's frame list, each frame drawn as a cell of one grid.
  QWidget* openFrames() {
    model().panels().openInspector(InspectorTab::frames);
    EXPECT_TRUE(testing::waitFor([&] {
      const FrameGrid* grid = window->findChild<FrameGrid*>();
      return grid && grid->isVisible() && !grid->frames().empty();
    }));
    return window;
  }
  GSelect* openFormats(ExportSheet& sheet) {
    for (GSelect* select : sheet.findChildren<GSelect*>())
      if (select->accessibleName() == QStringLiteral("Format") && select->isVisible()) {
        select->setFocus(Qt::TabFocusReason);
        QTest::keyClick(select, Qt::Key_F4);
        EXPECT_TRUE(
            testing::waitFor([&] { return select->menu() != nullptr && select->menu()->isVisible(); }));
        return select;
      }
    return nullptr;
  }
  // Closing the edited untitled window asks whether to keep it.
  GButton* askToClose() {
    window->close();
    EXPECT_TRUE(testing::waitFor(
        [&] { return testing::buttonTitled(*window, QStringLiteral("Delete")) != nullptr; }));
    return testing::buttonTitled(*window, QStringLiteral("Delete"));
  }
};

QAccessibleInterface& readerOf(QWidget& widget) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&widget);
  EXPECT_NE(node, nullptr);
  return *node;
}

TEST(AccessibleTree, EveryControlOfEachWindowHasANameValueAndActionAndIsReachable) {
  struct Window {
    const char* what;
    std::function<QWidget*(MovieDocument&)> open;
  };
  const std::vector<Window> windows{
      {"document window", [](MovieDocument& d) { return d.window; }},
      {"frames tab", [](MovieDocument& d) { return d.openFrames(); }},
      {"export sheet", [](MovieDocument& d) { return d.openExportSheet(); }},
      {"an open select",
       [](MovieDocument& d) -> QWidget* {
         ExportSheet* sheet = d.openExportSheet();
         GSelect* formats = sheet ? d.openFormats(*sheet) : nullptr;
         return formats ? formats->menu() : nullptr;
       }},
      {"settings window", [](MovieDocument&) -> QWidget* { return &ZoetraSettingsWindow::show(); }},
      {"first-run sheet",
       [](MovieDocument&) -> QWidget* {
         OnboardingWindow::show();
         return OnboardingWindow::current() ? OnboardingWindow::current()->window() : nullptr;
       }},
      {"close question",
       [](MovieDocument& d) -> QWidget* {
         GButton* remove = d.askToClose();
         return remove ? remove->window() : nullptr;
       }},
  };
  for (const Window& each : windows) {
    SCOPED_TRACE(each.what);
    MovieDocument document;
    QWidget* root = each.open(document);
    ASSERT_NE(root, nullptr);
    Audit audit;
    audit.visit(readerOf(*root));
    EXPECT_GT(audit.controls, 0);
    EXPECT_TRUE(audit.nameless.empty())
        << audit.nameless.size() << " without a name:" << listed(audit.nameless);
    EXPECT_TRUE(audit.valueless.empty())
        << audit.valueless.size() << " without a value:" << listed(audit.valueless);
    EXPECT_TRUE(audit.actionless.empty())
        << audit.actionless.size() << " without an action:" << listed(audit.actionless);
    EXPECT_TRUE(audit.invalid.empty()) << audit.invalid.size() << " of no role:" << listed(audit.invalid);
    EXPECT_TRUE(audit.misread.empty()) << audit.misread.size() << " misread:" << listed(audit.misread);
    EXPECT_TRUE(audit.unreachable.empty())
        << audit.unreachable.size() << " unreachable:" << listed(audit.unreachable);
    if (QWidget* settings = root->window(); qobject_cast<ZoetraSettingsWindow*>(settings)) settings->close();
    if (OnboardingWindow::current()) OnboardingWindow::current()->window()->close();
  }
}

TEST(AccessibleTree, WindowsAreFramesNamedByTheirTitleWithoutTheEditedMark) {
  MovieDocument document;
  ASSERT_EQ(document.model().window()->title(), QStringLiteral("*city"));
  QAccessibleInterface& window = readerOf(*document.window);
  EXPECT_EQ(window.role(), QAccessible::Window);
  EXPECT_EQ(window.text(QAccessible::Name), QStringLiteral("city"));
  ZoetraSettingsWindow& settings = ZoetraSettingsWindow::show();
  EXPECT_EQ(readerOf(settings).role(), QAccessible::Window);
  EXPECT_EQ(readerOf(settings).text(QAccessible::Name), QStringLiteral("Zoetra Settings"));
  settings.close();
}

TEST(AccessibleTree, AnOpenSelectSaysEachRowTheHighlightMovesTo) {
  MovieDocument document;
  ExportSheet* sheet = document.openExportSheet();
  ASSERT_NE(sheet, nullptr);
  Events events;
  GSelect* formats = document.openFormats(*sheet);
  ASSERT_NE(formats, nullptr);
  EXPECT_TRUE(readerOf(*formats).state().expanded);
  // The list's panel takes the keyboard; the reader's last word is the chosen row, not the panel.
  ASSERT_TRUE(testing::waitFor([&] {
    return !events.focus.empty() && events.focus.back().rfind("GIF, list item", 0) == 0;
  })) << listed(events.focus);
  events.clear();
  QWidget* keys = QApplication::focusWidget();
  ASSERT_NE(keys, nullptr);
  QTest::keyClick(keys, Qt::Key_Down);
  QTest::keyClick(keys, Qt::Key_Up);
  ASSERT_EQ(events.focus.size(), 2u) << listed(events.focus);
  EXPECT_EQ(events.focus[1], "GIF, list item, checked, selected");
  EXPECT_NE(events.focus[0], events.focus[1]);
  EXPECT_EQ(events.selection, events.focus);
  QAccessibleInterface& list = readerOf(*formats->menu());
  EXPECT_EQ(list.role(), QAccessible::List);
  EXPECT_EQ(list.text(QAccessible::Name), QStringLiteral("Format"));
}

TEST(AccessibleTree, EveryTabStopOfTheDocumentWindowSaysWhatItIs) {
  MovieDocument document;
  Events events;
  QWidget* first = QApplication::focusWidget();
  std::vector<std::string> stops;
  for (int i = 0; i < 80; ++i) {
    events.clear();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : document.window, Qt::Key_Tab);
    if (!events.focus.empty()) stops.push_back(events.focus.back());
    if (QApplication::focusWidget() == first) break;
  }
  QFile walk(testkit::artefactPath("document-window-tab-walk.txt"));
  if (walk.open(QIODevice::WriteOnly))
    for (const std::string& stop : stops) walk.write((stop + "\n").c_str());
  ASSERT_GT(stops.size(), 10u);
  for (const std::string& stop : stops) {
    EXPECT_FALSE(stop.empty() || stop.front() == ',') << "a stop said without a name: " << stop;
    EXPECT_EQ(stop.find("filler"), std::string::npos) << stop;
  }
}

TEST(AccessibleTree, ATimelineClipIsFoundWhereItIsDrawn) {
  MovieDocument document;
  QWidget* canvas = nullptr;
  for (QWidget* widget : document.window->findChildren<QWidget*>())
    if (widget->inherits("zoetra::TimelineCanvas")) canvas = widget;
  ASSERT_NE(canvas, nullptr);
  QAccessibleInterface& timeline = readerOf(*canvas);
  ASSERT_EQ(timeline.childCount(), 1);
  QAccessibleInterface* clip = timeline.child(0);
  ASSERT_NE(clip, nullptr);
  const QRect frame = clip->rect();
  EXPECT_FALSE(frame.isEmpty()) << "a reader finds no place for the clip";
  EXPECT_TRUE(timeline.rect().contains(frame));
  EXPECT_EQ(timeline.childAt(frame.center().x(), frame.center().y()), clip);
}

// The palette's keys stay in its field, and so does the reader's focus: a reader follows the
// highlight by the selection of the row Return would run, and learns that nothing matches from what
// the field says of itself. No row claims the focus it does not hold.
TEST(AccessibleTree, ThePaletteSaysTheCommandItsHighlightReachesAndWhenNothingMatches) {
  MovieDocument document;
  Events events;
  document.model().panels().showPalette(true);
  CommandPalette* palette = nullptr;
  ASSERT_TRUE(testing::waitFor([&] {
    palette = document.window->findChild<CommandPalette*>();
    return palette && palette->isVisible() && qobject_cast<QLineEdit*>(QApplication::focusWidget());
  }));
  QWidget* field = QApplication::focusWidget();
  const auto selects = [&](const QString& name) {
    return testing::waitFor([&] {
      return !events.selection.empty() && events.selection.back().rfind(name.toStdString(), 0) == 0;
    });
  };
  const auto highlighted = [&] {
    return QAccessible::queryAccessibleInterface(palette->rows()[std::size_t(palette->index())])
        ->text(QAccessible::Name);
  };
  struct Step {
    const char* what;
    std::function<void()> keys;
  };
  for (const Step& step :
       {Step{"Down", [&] { QTest::keyClick(field, Qt::Key_Down); }},
        Step{"Up", [&] { QTest::keyClick(field, Qt::Key_Up); }},
        Step{"typing a filter", [&] { QTest::keyClicks(field, QStringLiteral("zoom")); }}}) {
    SCOPED_TRACE(step.what);
    events.clear();
    step.keys();
    EXPECT_TRUE(selects(highlighted())) << listed(events.selection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.focus.empty())
        << "a row that does not hold the focus said it did:" << listed(events.focus);
  }
  EXPECT_EQ(QApplication::focusWidget(), field);
  QAccessibleInterface& said = readerOf(*field);
  EXPECT_TRUE(said.state().focused);
  const auto noMatchSaid = [&] {
    return said.text(QAccessible::Description).startsWith(QStringLiteral("No command matches"));
  };
  EXPECT_FALSE(noMatchSaid());
  events.clear();
  QTest::keyClicks(field, QStringLiteral("qqq"));
  ASSERT_NE(palette->noMatch(), nullptr);
  EXPECT_TRUE(noMatchSaid()) << said.text(QAccessible::Description).toStdString();
  ASSERT_FALSE(events.described.empty()) << "the reader was not told";
  EXPECT_EQ(events.described.back().rfind("No command matches", 0), 0u);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_FALSE(noMatchSaid()) << "the field still says nothing matches";
}

// A reader moves the keys onto a clip of the timeline, where Delete and the arrows act on it, and
// reads its value as text, which is how the desktop's bridge carries words.
TEST(AccessibleTree, AReaderGivesATimelineClipTheKeysAndReadsItsValue) {
  MovieDocument document;
  QWidget* canvas = nullptr;
  for (QWidget* widget : document.window->findChildren<QWidget*>())
    if (widget->inherits("zoetra::TimelineCanvas")) canvas = widget;
  ASSERT_NE(canvas, nullptr);
  QAccessibleInterface* clip = readerOf(*canvas).child(0);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->state().focusable);
  EXPECT_FALSE(clip->state().focused);
  ASSERT_NE(clip->textInterface(), nullptr) << "the bridge has no value to read";
  EXPECT_EQ(selectText(*clip), clip->text(QAccessible::Value));
  EXPECT_FALSE(selectText(*clip).isEmpty());

  Events events;
  ASSERT_TRUE(clip->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
  clip->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  EXPECT_TRUE(canvas->hasFocus());
  EXPECT_TRUE(document.model().selection().selectedClipID().has_value());
  EXPECT_TRUE(clip->state().focused);
  ASSERT_FALSE(events.focus.empty());
  EXPECT_EQ(events.focus.back().rfind(clip->text(QAccessible::Name).toStdString(), 0), 0u)
      << listed(events.focus);
}

// What holds the focus says what it is: while a new caption is typed on the canvas, the focused
// node is its named text field, never the unnamed holder around it.
TEST(AccessibleTree, WhileACaptionIsTypedTheFocusedNodeIsItsNamedTextField) {
  MovieDocument document;
  static_cast<InspectorSlice&>(document.model()).addText(ProjectSnapshot::TextPreset::none);
  ASSERT_TRUE(testing::waitFor([] { return qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()); }))
      << "the caption's editor never took the keys";
  std::vector<std::string> focused;
  const std::function<void(QAccessibleInterface&)> visit = [&](QAccessibleInterface& node) {
    if (node.state().invisible) return;
    if (node.state().focused) focused.push_back(spoken(node));
    for (int i = 0; i < node.childCount(); ++i)
      if (QAccessibleInterface* child = node.child(i)) visit(*child);
  };
  visit(readerOf(*document.window));
  ASSERT_EQ(focused.size(), 1u) << listed(focused);
  EXPECT_EQ(focused.front().rfind("Caption, text", 0), 0u) << focused.front();
}

TEST(AccessibleTree, TheCloseQuestionIsReachableAndReturnPressesTheFocusedButton) {
  MovieDocument document;
  GButton* remove = document.askToClose();
  ASSERT_NE(remove, nullptr);
  QAccessibleInterface& window = readerOf(*document.window);
  ASSERT_GT(window.childCount(), 0) << "the window keeps the question among its children";
  QAccessibleInterface& button = readerOf(*remove);
  for (QAccessibleInterface* at = &button; at->parent(); at = at->parent())
    ASSERT_GE(at->parent()->indexOfChild(at), 0) << spoken(*at) << " cannot be reached from its parent";
  ASSERT_NE(button.actionInterface(), nullptr);
  EXPECT_TRUE(button.actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

  // Focus on Delete: Return deletes, where the default button would save.
  bool closed = false;
  QObject::connect(document.document, &Document::closed, [&closed] { closed = true; });
  remove->setFocus(Qt::TabFocusReason);
  QTest::keyClick(remove, Qt::Key_Return);
  EXPECT_TRUE(testing::waitFor([&] { return closed; })) << "Return on Delete deleted the document";
}

}  // namespace
}  // namespace zoetra
