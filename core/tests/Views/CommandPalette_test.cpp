// The command palette: its rows from a model's state, the filter by table, and the palette in a
// document window driven through its field: filtering, the selection, running, closing, the
// search note, keys kept from the key map, and its pictures in both themes.
#include "Views/CommandPalette.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/WindowParts.h"
#include "App/Shell/ZoetraPreferences.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Motion/MotionAnimation.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Support/WidgetKit.h"
#include "Views/DocumentKeyboard.h"
#include "Views/Inspector/GIcon.h"

namespace zoetra {
namespace {

using Command = CommandPalette::Command;
using testing::DocumentWindowKit;
using testing::waitFor;

// Turns rows into plain strings in their order, which GoogleTest can compare and print legibly
// when a list differs.
std::vector<std::string> titles(const std::vector<Command>& commands) {
  std::vector<std::string> found;
  for (const Command& command : commands) found.push_back(command.title.toStdString());
  return found;
}

// The rows for every part of one window.
std::vector<Command> rowsOf(DocumentWindowSlices& model) {
  // The rows are built from the model's state at this moment. A test that changes the state and
  // wants new titles or enabled flags has to call this again.
  return CommandPalette::commands(WindowParts(model));
}

// Returns the first row with exactly this title, or null. The pointer leads into the caller's
// vector, so it must not outlive that vector; on a temporary it is good only until the end of the
// full expression.
const Command* titled(const std::vector<Command>& commands, const char* title) {
  for (const Command& command : commands)
    if (command.title == QString::fromUtf8(title)) return &command;
  return nullptr;
}

// A ready document on two touching adjustment clips, c1 selected unless told otherwise.
struct PaletteDocument {
  testing::EditWindow doc{{{"t1", {{"c1", 0, 2}, {"c2", 2, 2}}}}};
  // Bound to the window declared above it. Members are initialised in order of declaration, so
  // this line has to stay below doc.
  DocumentWindowSlices& model = *doc.model;
};

// Presets of the shared store for one test: a built-in one and two user presets of one name.
struct TeamPresets {
  // The initialiser runs before the constructor's body, so it saves the store's presets before
  // they are replaced. The destructor puts them back even when a failed ASSERT leaves the test
  // early.
  std::vector<ExportPreset> before = ExportPresetStore::shared().presets();
  TeamPresets() {
    ExportPreset slack = ExportPreset::defaults().front();
    ExportPreset team = slack;
    team.id = QStringLiteral("u-1");
    team.name = QStringLiteral("Team");
    // The copy keeps the name Team and changes just the id, so the palette gets two rows with the
    // same title that must still act on different presets.
    ExportPreset again = team;
    again.id = QStringLiteral("u-2");
    ExportPresetStore::shared().setPresets({slack, team, again});
  }
  ~TeamPresets() { ExportPresetStore::shared().setPresets(before); }
};

// The Help hooks for one test.
struct HelpHooks {
  int feedback = 0;
  HelpHooks() {
    // The hook is shared by the whole process and captures this object. The destructor has to
    // clear it, or a later call would reach a counter that no longer exists.
    ZoetraIntegration::showFeedback() = [this] { ++feedback; };
    // An empty function is enough: the Help row depends on a hook being set, not on what it does.
    ZoetraIntegration::checkForUpdates() = [] {};
  }
  ~HelpHooks() {
    ZoetraIntegration::showFeedback() = nullptr;
    ZoetraIntegration::checkForUpdates() = nullptr;
  }
};

// The query is split at spaces and each word is looked for on its own, without regard to case.
// That is why "add text" also finds "Add Bottom Text", where the words are not adjacent. "timeline
// zoom" finds "Zoom to Fit", so a word may match something other than the title.
TEST(CommandPaletteEntries, TheFilterKeepsRowsMatchingEveryWord) {
  PaletteDocument d;
  const std::vector<Command> all = rowsOf(d.model);
  const std::vector<std::string> addText = {"Add Text", "Add Title Text", "Add Bottom Text"};
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"add text", addText},
      {"ADD TEXT", addText},
      {"  add   text ", addText},
      {"timeline zoom", {"Zoom to Fit"}},
      {"theme dark", {"Theme Mode: Dark"}},
      {"xyz", {}},
  };
  for (const auto& [query, expected] : cases)
    EXPECT_EQ(titles(CommandPalette::filter(all, QString::fromUtf8(query))), expected) << query;
  // A query of blanks has no words to fail on, so it keeps the full list, as an empty one does.
  EXPECT_EQ(CommandPalette::filter(all, QStringLiteral("  ")).size(), all.size());
  EXPECT_EQ(CommandPalette::filter(all, QString()).size(), all.size());
}

TEST(CommandPaletteEntries, RowsOrderShortcutsAndEvents) {
  PaletteDocument d;
  const std::vector<Command> all = rowsOf(d.model);
  const std::vector<std::string> expected = {
      "Open…", "New Screen Recording…", "New Camera Recording…", "Create GIF…", "Export…", "Copy GIF"};
  // Guards the range of six rows taken next, which would run past the end of a shorter list.
  ASSERT_GE(all.size(), expected.size());
  EXPECT_EQ(titles({all.begin(), all.begin() + 6}), expected);
  // Shortcuts are compared as the text the row shows. A command without a key has an empty string,
  // as the camera recording row does.
  const std::pair<const char*, const char*> shortcuts[] = {{"Open…", "Ctrl+O"},
                                                           {"New Screen Recording…", "Ctrl+Alt+R"},
                                                           {"Copy GIF", "Ctrl+Shift+C"},
                                                           {"Delete Clip", "Del"},
                                                           {"Ripple Delete", "Shift+Del"},
                                                           {"Zoom to Fit", "Shift+Z"},
                                                           {"Play", "Space"},
                                                           {"Set Start", "I"},
                                                           {"New Camera Recording…", ""}};
  for (const auto& [title, shortcut] : shortcuts) {
    const Command* command = titled(all, title);
    ASSERT_NE(command, nullptr) << title;
    EXPECT_EQ(command->shortcut, QString::fromUtf8(shortcut)) << title;
  }
  const Command* exporting = titled(all, "Export…");
  // The id is the group and the title joined by a slash, and the event joins them with dots after
  // "palette". Renaming a command therefore changes both.
  EXPECT_EQ(exporting->id, QStringLiteral("Export/Export…"));
  EXPECT_EQ(exporting->event, QStringLiteral("palette.Export.Export…"));
  std::vector<std::string> themeRows;
  for (const Command& command : all)
    if (command.group == QStringLiteral("Themes")) themeRows.push_back(command.title.toStdString());
  EXPECT_EQ(themeRows, (std::vector<std::string>{
                           "Theme: Zoetra", "Theme: Tessel", "Theme: Quillfern", "Theme: Nadirra",
                           "Theme: Gruvbox", "Theme: Dracula", "Theme: Catppuccin", "Theme: Greyscale",
                           "Theme Mode: System", "Theme Mode: Light", "Theme Mode: Dark"}));
}

// While a document is loading, just the commands that can do without it stay enabled. Selecting a
// clip adds the three clip commands even in this phase. The hooks are set first so that the Help
// rows exist to be tested.
TEST(CommandPaletteEntries, EnabledFlagsFollowThePhaseAndTheSelection) {
  HelpHooks hooks;
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "a clip selected" : "nothing selected");
    PaletteDocument d;
    if (selected) d.model.selectClip(QStringLiteral("c1"));
    testing::setPhase(d.model, DocumentPhase::loading(QStringLiteral("Clip.mov")));
    std::vector<std::string> enabled;
    // The theme rows are left out here; their titles and order have a test of their own.
    for (const Command& command : rowsOf(d.model))
      if (command.enabled && command.group != QStringLiteral("Themes"))
        enabled.push_back(command.title.toStdString());
    std::vector<std::string> expected = {"Open…", "New Screen Recording…", "New Camera Recording…",
                                         "Add Images to Sticker Library…"};
    // An adjustment clip has no video to make a cinemagraph of.
    if (selected) expected.insert(expected.end(), {"Duplicate Clip", "Delete Clip", "Ripple Delete"});
    // Appended last because the comparison includes the order, and the Help rows follow the clip
    // commands.
    expected.insert(expected.end(), {"Send Feedback…", "Check for Updates…"});
    EXPECT_EQ(enabled, expected);
  }
}

TEST(CommandPaletteEntries, PresetRowsAndTheHelpGroup) {
  // The presets must be in the store before the rows are built, since the export rows are made
  // from it at that point.
  TeamPresets presets;
  PaletteDocument d;
  std::vector<const Command*> exports;
  const std::vector<Command> all = rowsOf(d.model);
  for (const Command& command : all)
    if (command.title.startsWith(QStringLiteral("Export for "))) exports.push_back(&command);
  ASSERT_EQ(exports.size(), 3u);
  // A built-in preset is reported by its id, while the user's preset below is reported as
  // "custom", which keeps its id and name out of the event.
  EXPECT_EQ(exports[0]->event,
            QStringLiteral("palette.export.preset_") + ExportPreset::defaults().front().id);
  EXPECT_EQ(exports[1]->title, QStringLiteral("Export for Team…"));
  EXPECT_EQ(exports[1]->id, QStringLiteral("Export/Export for Team…"));
  EXPECT_EQ(exports[1]->event, QStringLiteral("palette.export.preset_custom"));
  // Both ids come from the same group and title, so they are equal. Code that has to tell such
  // rows apart must use the position.
  EXPECT_EQ(exports[2]->id, exports[1]->id);
  EXPECT_NE(exports[2]->position, exports[1]->position) << "two rows of one name stay distinct";

  // The second Team row makes its own preset the default and shows the sheet.
  exports[2]->run();
  // The id u-2 proves that the row held on to its own preset; looking one up by name could have
  // found u-1.
  EXPECT_EQ(ZoetraPreferences::shared().defaultPresetID(), QStringLiteral("u-2"));
  EXPECT_TRUE(d.model.exportJobs().exportSheetVisible());
  // The preferences are shared between tests, so the default set by the row is cleared again.
  ZoetraPreferences::shared().setDefaultPresetID(std::nullopt);

  // This has to run before the hooks are created below. The rows are then collected a second time,
  // because the first list was built without them.
  for (const Command& command : all)
    EXPECT_NE(command.group, QStringLiteral("Help")) << "no hooks, no Help rows";
  HelpHooks hooks;
  const std::vector<Command> helped = rowsOf(d.model);
  const Command* feedback = titled(helped, "Send Feedback…");
  ASSERT_NE(feedback, nullptr);
  feedback->run();
  EXPECT_EQ(hooks.feedback, 1);
  EXPECT_NE(titled(helped, "Check for Updates…"), nullptr);
}

// Titles that name the opposite action are settled when the rows are built, so auto-key and the
// media bin are switched on first. The rest of the test runs one command on clips that do not
// touch and on clips that do.
TEST(CommandPaletteEntries, StateDependentTitlesAndAddTransitionsBanner) {
  PaletteDocument d;
  d.model.transport().setAutoKey(true);
  d.model.panels().showMediaBin(true);
  const std::vector<Command> all = rowsOf(d.model);
  for (const char* title : {"Turn Off Auto-Key", "Hide Media", "Preview GIF Colours", "Play"})
    EXPECT_NE(titled(all, title), nullptr) << title;

  // Lone clips: no cut, so the banner says how to make one.
  testing::EditWindow lone{{{"t1", {{"c1", 0, 2}, {"c2", 3, 2}}}}};
  // The first clip ends at 2 s and the second starts at 3 s. The temporary list lives until the
  // end of this statement, so running a row straight from it is valid.
  titled(rowsOf(*lone.model), "Add Transition")->run();
  EXPECT_EQ(lone.model->panels().banner(),
            QStringLiteral("Put two clips end to end on a track to add a transition between them."));
  // Running a row acts on the live document, here with a cut at 2 s, and adds exactly one
  // transition.
  titled(all, "Add Transition")->run();
  EXPECT_EQ(d.model.snapshot()->transitions.size(), 1u);
}

// ---- The palette in a document window

struct PaletteWindow {
  testing::DocumentWindowKit window{[] {
    DocumentWindowRegions regions = DocumentWindowRegions::standIns();
    regions.commandPalette = DocumentWindowRegions::shared().commandPalette;
    return regions;
  }()};

  PaletteWindow() {
    testing::open(*window.model, testing::projectOf({{"t1", {{"c1", 0, 2}, {"c2", 2, 2}}}}),
                  &window.document);
    window.show();
    // Opening and showing the window may deliver events of their own. Clearing them lets the tests
    // count from zero.
    ZoetraEventSink::shared().clearDelivered();
  }
  DocumentWindowSlices& model() { return *window.model; }
  CommandPalette* open() {
    // Shows the palette and waits until its field has the focus. A helper that returns a value
    // cannot use ASSERT, so a timeout is recorded as a failure and null may come back, which
    // callers check.
    model().panels().showPalette(true);
    EXPECT_TRUE(waitFor([&] { return palette() && palette()->field().hasFocus(); }));
    return palette();
  }
  // Looked up anew on each call, because closing destroys the palette and opening makes another.
  // The result is null when none is shown.
  CommandPalette* palette() const { return qobject_cast<CommandPalette*>(window.view->commandPalette()); }
  void type(const QString& text) { QTest::keyClicks(&palette()->field(), text); }
  void key(Qt::Key key) { QTest::keyClick(&palette()->field(), key); }
  QString selectedTitle() const {
    // Needs a palette with at least one matching row; with an empty list there is nothing at the
    // index to read.
    CommandPalette* shown = palette();
    return shown->shown()[std::size_t(shown->index())].title;
  }
  static int searchNotes() {
    int count = 0;
    for (const ZoetraEvent& event : ZoetraEventSink::shared().delivered())
      if (event.name() == QLatin1String("search.used")) ++count;
    return count;
  }
};

// The selection is an index into the filtered rows. It stops at both ends instead of wrapping,
// returns to the first row when the text changes, and is scrolled into view as it moves.
TEST(CommandPaletteWindow, TypingFiltersAndTheArrowsStayInsideTheList) {
  PaletteWindow w;
  CommandPalette* palette = w.open();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->sizeHint(), QSize(560, 420));
  EXPECT_EQ(palette->geometry().top(), 84);
  // The whole list is taller than the palette: the last row is scrolled into view.
  const int rows = int(palette->shown().size());
  // Two presses more than there are rows: a selection that wrapped would not end on the last one.
  for (int press = 0; press < rows + 2; ++press) w.key(Qt::Key_Down);
  EXPECT_EQ(palette->index(), rows - 1);
  QWidget& viewport = *palette->list().viewport();
  // A row counts as visible only when its full height lies within the viewport, measured in the
  // viewport's own coordinates.
  const auto inView = [&](const QWidget& row) {
    const int top = row.mapTo(&viewport, QPoint()).y();
    return top >= 0 && top + row.height() <= viewport.height();
  };
  EXPECT_TRUE(inView(*palette->rows().back()));
  EXPECT_FALSE(inView(*palette->rows().front()));
  w.type(QStringLiteral("add"));
  EXPECT_EQ(palette->index(), 0) << "typing goes back to the first row";
  EXPECT_EQ(w.selectedTitle(), QStringLiteral("Add Media…"));
  w.key(Qt::Key_Up);
  EXPECT_EQ(palette->index(), 0);
  const int last = int(palette->shown().size()) - 1;
  for (int press = 0; press < last + 3; ++press) w.key(Qt::Key_Down);
  EXPECT_EQ(palette->index(), last);
  EXPECT_EQ(w.selectedTitle(), QStringLiteral("Add Transition")) << "the last row with add in it";
  // Assistive technology must be told of one selected row, the same one the index names. The cast
  // to a reference throws if a row lacks the accessibility interface.
  for (std::size_t at = 0; at < palette->rows().size(); ++at)
    EXPECT_EQ(dynamic_cast<GAccessibleControl&>(*palette->rows()[at]).accessibleSelected(), int(at) == last);

  // The field still holds "add", so the query becomes "addxyz", which the note has to quote in
  // full.
  w.type(QStringLiteral("xyz"));
  ASSERT_NE(palette->noMatch(), nullptr);
  EXPECT_EQ(palette->noMatch()->text(), QStringLiteral("No command matches “addxyz”."));
  w.key(Qt::Key_Return);
  EXPECT_TRUE(w.model().panels().paletteVisible()) << "Return on an empty list does nothing";
  EXPECT_TRUE(testing::commandNotes().empty());
}

// A widget without an opacity effect is drawn opaque, so it counts as 1.0. The fade checks
// therefore hold whether or not an effect is attached once the palette is fully shown.
double opacityOf(const QWidget& part) {
  const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(part.graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

TEST(CommandPaletteWindow, TheOverlayFadesInAndOutOnTheItemSpringAndAtOnceUnderReducedMotion) {
  PaletteWindow w;
  DocumentWindowView& view = *w.window.view;
  {
    // Full motion lasts until the end of this block. The steps after it run with motion reduced
    // again.
    testkit::FullMotion motion;
    w.model().panels().showPalette(true);
    ASSERT_NE(view.paletteScrim(), nullptr);
    // These pointers become null when their widgets are destroyed, so the test can follow the old
    // scrim and palette after the view has let go of them.
    QPointer<QWidget> scrim = view.paletteScrim(), palette = view.commandPalette();
    EXPECT_EQ(opacityOf(*scrim), 0.0) << "it starts transparent";
    EXPECT_EQ(opacityOf(*palette), 0.0);
    const QList<MotionAnimation*> running = view.findChildren<MotionAnimation*>();
    // A single animation drives both the scrim and the palette, which keeps the two fades in step.
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.front()->animation(), ZoetraMotion::Animation::springWith(ZoetraMotion::Spring::item));
    EXPECT_TRUE(waitFor([&] { return opacityOf(*scrim) == 1.0 && opacityOf(*palette) == 1.0; }));

    w.model().panels().showPalette(false);
    // The view gives up the scrim at once, while the widget itself stays on screen to fade. Code
    // asking the view for it must expect null during that time.
    EXPECT_EQ(view.paletteScrim(), nullptr);
    ASSERT_TRUE(scrim && palette);
    EXPECT_TRUE(scrim->isVisible()) << "it fades out first";
    EXPECT_TRUE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents)) << "while it goes, clicks pass";
    EXPECT_FALSE(palette->isEnabled());
    EXPECT_TRUE(waitFor([&] { return !scrim && !palette; }));
  }
  // Reduced motion: shown and gone at once.
  w.model().panels().showPalette(true);
  ASSERT_NE(view.paletteScrim(), nullptr);
  QPointer<QWidget> scrim = view.paletteScrim();
  EXPECT_EQ(opacityOf(*scrim), 1.0);
  EXPECT_EQ(opacityOf(*view.commandPalette()), 1.0);
  w.model().panels().showPalette(false);
  // Without motion the scrim may already be destroyed or just be hidden. Either counts as gone,
  // and no waiting is allowed for it.
  EXPECT_TRUE(!scrim || scrim->isHidden());
}

TEST(CommandPaletteWindow, ADimmedRowKeepsThePaletteAndEscapeClosesWithoutANote) {
  PaletteWindow w;
  ASSERT_NE(w.open(), nullptr);
  w.type(QStringLiteral("duplicate"));
  // This window has no clip selected, so the row is found but cannot run. Return must then leave
  // the palette open.
  ASSERT_EQ(w.selectedTitle(), QStringLiteral("Duplicate Clip"));
  w.key(Qt::Key_Return);
  EXPECT_TRUE(w.model().panels().paletteVisible());
  w.key(Qt::Key_Escape);
  EXPECT_FALSE(w.model().panels().paletteVisible());
  EXPECT_TRUE(waitFor([&] { return w.palette() == nullptr; }));
  EXPECT_TRUE(testing::commandNotes().empty());
}

// Return closes the palette and records the command at once, but the command itself runs on a
// later turn of the event loop. By then the palette is out of the way of whatever the command
// opens.
TEST(CommandPaletteWindow, RunningClosesNotesAndActsOnTheNextTurn) {
  PaletteWindow w;
  ASSERT_NE(w.open(), nullptr);
  w.type(QStringLiteral("export"));
  // The first match for "export" is a different row, so one step down is needed to reach Export….
  w.key(Qt::Key_Down);
  ASSERT_EQ(w.selectedTitle(), QStringLiteral("Export…"));
  w.key(Qt::Key_Return);
  EXPECT_FALSE(w.model().panels().paletteVisible());
  // The row's event is palette.Export.Export…, but the recorded note is in lower case and without
  // the ellipsis.
  EXPECT_EQ(testing::commandNotes(), std::vector<std::string>{"palette.export.export palette"});
  EXPECT_FALSE(w.model().exportJobs().exportSheetVisible()) << "not before the next turn";
  EXPECT_TRUE(waitFor([&] { return w.model().exportJobs().exportSheetVisible(); }));
  // Puts the sheet away again so that the palette can be opened for the second half.
  w.model().exportOperations().setExportSheetVisible(false);

  // A click runs its own row.
  CommandPalette* palette = w.open();
  ASSERT_NE(palette, nullptr);
  w.type(QStringLiteral("add track"));
  ASSERT_EQ(palette->rows().size(), 1u);
  DocumentWindowKit::click(*palette->rows().front());
  EXPECT_FALSE(w.model().panels().paletteVisible());
  // The document starts with one track, so a count of two shows that the clicked row has run.
  EXPECT_TRUE(waitFor([&] { return w.model().snapshot()->tracks.size() == 2; }));
}

TEST(CommandPaletteWindow, TheTitlesStayAsOpenedAndSearchIsNotedOncePerShowing) {
  PaletteWindow w;
  // Playback has to start before the palette opens, since that is when the row gets the title
  // Pause. Stopping it afterwards must not rename the row.
  testing::setPlaying(w.model(), true);
  CommandPalette* palette = w.open();
  ASSERT_NE(palette, nullptr);
  testing::setPlaying(w.model(), false);
  w.type(QStringLiteral("pause"));
  ASSERT_EQ(palette->shown().size(), 1u) << "still Pause, as when it opened";
  // Five presses remove the five letters of "pause". The second word is then a new search within
  // the same showing and must not add a second note.
  for (int press = 0; press < 5; ++press) w.key(Qt::Key_Backspace);
  w.type(QStringLiteral("play"));
  EXPECT_EQ(PaletteWindow::searchNotes(), 1);
  w.key(Qt::Key_Escape);
  // The old palette must be gone before the next one opens; otherwise the helper could return the
  // one that is closing.
  ASSERT_TRUE(waitFor([&] { return w.palette() == nullptr; }));
  ASSERT_NE(w.open(), nullptr);
  w.type(QStringLiteral("p"));
  EXPECT_EQ(PaletteWindow::searchNotes(), 2);
}

TEST(CommandPaletteWindow, KeysTypedIntoTheFieldNeverReachTheKeyMap) {
  PaletteWindow w;
  DocumentKeyboard keyboard([&] { return &w.model(); });
  keyboard.install();
  // The key map is installed and the window made active first, so that the keys have a real chance
  // of reaching it.
  w.window.view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.view.get()));
  ASSERT_NE(w.open(), nullptr);
  const std::optional<std::int64_t> start = w.model().transport().rangeStart();
  w.type(QStringLiteral(" i"));
  w.key(Qt::Key_Left);
  w.key(Qt::Key_Right);
  EXPECT_EQ(w.palette()->field().text(), QStringLiteral(" i"));
  EXPECT_FALSE(w.model().transport().isPlaying());
  EXPECT_EQ(w.model().transport().rangeStart(), start);
  EXPECT_EQ(w.model().transport().playhead(), 0);
  EXPECT_TRUE(w.model().panels().paletteVisible());
}

// The field's mark is one a Linux user reads (a search glass), not the command key's symbol, which
// no key of their keyboard carries.
TEST(CommandPaletteWindow, TheFieldIsMarkedAsASearch) {
  PaletteWindow w;
  CommandPalette* palette = w.open();
  ASSERT_NE(palette, nullptr);
  QStringList marks;
  // Collects the icons of the entire palette, so the comparison also fails if a second one
  // appears.
  for (const GIcon* icon : palette->findChildren<GIcon*>()) marks << icon->name();
  EXPECT_EQ(marks, QStringList{QStringLiteral("magnifyingglass")});
}

TEST(CommandPaletteWindow, Pictures) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    PaletteWindow w;
    ASSERT_NE(w.open(), nullptr);
    QApplication::processEvents();
    // Taken before typing, as the baseline for the field. If the same rectangle looks no different
    // later, the text was not drawn.
    const QImage unTyped = testkit::grab(*w.window.view);
    for (const char* query : {"add", "xyz"}) {
      w.palette()->field().setText(QString::fromLatin1(query));
      QApplication::processEvents();
      QWidget& view = *w.window.view;
      const QImage picture = testkit::grab(view);
      // Each query and theme gets a file of its own, such as palette-add-dark.png, four in total.
      picture.save(testkit::artefactPath(
          QStringLiteral("palette-%1-%2.png").arg(QLatin1String(query), dark ? "dark" : "light")));
      // The field shows what was typed; the rows it matches (or the note that none does) are drawn
      // below it, inside the window.
      SCOPED_TRACE(query);
      CommandPalette& palette = *w.palette();
      EXPECT_TRUE(view.rect().contains(testkit::areaIn(palette, view)));
      const QRect field = testkit::areaIn(palette.field(), view);
      EXPECT_NE(picture.copy(field), unTyped.copy(field)) << "the field does not show what was typed";
      std::vector<QWidget*> written;
      for (QAbstractButton* row : palette.rows())
        if (testkit::areaIn(palette.list(), view).contains(testkit::areaIn(*row, view)))
          written.push_back(row);
      if (palette.shown().empty()) {
        ASSERT_NE(palette.noMatch(), nullptr);
        written = {palette.noMatch()};
      }
      // Without this, an empty list would let the loop below pass without having checked anything.
      ASSERT_FALSE(written.empty());
      for (QWidget* each : written) EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*each, view)));
    }
  }
}

}  // namespace
}  // namespace zoetra
