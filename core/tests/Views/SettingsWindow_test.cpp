// The settings window driven through its widgets: the first section and the screen names, the
// sidebar's selection, the General pane's controls and the preferences and events they write, the
// presets file's buttons, the harness's window, the caches, sticker, privacy, update and theme
// panes, and pictures. Preferences, presets and events live
// in folders of this run.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../Support/NarrowGlobalPool.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Base/ByteCountText.h"
#include "Base/FilePanels.h"
#include "Base/Workspace.h"
#include "Base/ZoetraPaths.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GThemePicker.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/StickerLibrary.h"
#include "Support/WidgetKit.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/Settings/PerformanceSettings.h"
#include "Views/Settings/PrivacySettings.h"
#include "Views/Settings/StickerSettings.h"
#include "Views/Settings/ZoetraSettingsWindow.h"
#include "Views/SettingsTestRun.h"

namespace zoetra {

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Section = ZoetraSettingsView::Section;

using testing::settle;
using testing::takeEvents;

// Copies the first built-in preset, so the fields a test does not name hold usable values, and
// gives the copy its own id and name. The built-in list must not be empty, since front() has no
// check.
ExportPreset preset(const char* id, const char* name) {
  ExportPreset made = ExportPreset::defaults().front();
  made.id = QString::fromLatin1(id);
  made.name = QString::fromLatin1(name);
  return made;
}

// The presets file and the store both hold `presets`.
void usePresets(const std::vector<ExportPreset>& presets) {
  // Pool work begun earlier, and the events it posted, end here first. A read of the presets file
  // still under way could otherwise deliver the old list after the new one is set.
  settle();
  // The file is written before the store is set. A pane that reads the file later then finds the
  // same list the store shows, not one left by an earlier test.
  ExportPresets::save(presets);
  ExportPresetStore::shared().setPresets(presets);
}

// Puts each preference these tests read into a known state. The numbers matter: 12 and 48 are what
// the steppers are expected to open with, and an absent folder is what reads as "Ask each time".
// Settings calls it at both ends, so a test neither inherits nor leaves a changed value.
void resetPreferences() {
  ZoetraPreferences& prefs = ZoetraPreferences::shared();
  prefs.setNewProjectFPS(12);
  prefs.setNewProjectColors(48);
  prefs.setNewProjectDither(ZoetraPreferences::Dither::none);
  prefs.setExportsFolder(std::nullopt);
  prefs.setDefaultPresetID(std::nullopt);
  prefs.setShowSplash(true);
}

// A shown settings window whose screen names, folder panel and revealed files are recorded.
struct Settings {
  std::vector<QString> screens;
  std::vector<QUrl> revealed;
  // The folder panel's next answer. While it is empty the panel acts as cancelled, so a test that
  // sets nothing gets the cancelled path; it is read at each request and can change between
  // clicks.
  std::optional<QUrl> folderAnswer;
  int folderPanels = 0;
  int tours = 0;
  // This copy and the next are taken by member initialisers, which run before the constructor's
  // body replaces the shared functions. The destructor puts them back, so moving either into the
  // body after the replacement would save the test's own function.
  Workspace::Actions savedWorkspace = Workspace::shared();
  FolderPanelFunction savedPanel = sharedFolderPanel();
  std::unique_ptr<ZoetraSettingsWindow> window;

  // The hooks are in place before the window is built, because building it already reports the
  // first section through the screen hook. They capture this object, which therefore has to stay
  // where it is; the unique_ptr member keeps it from being copied.
  explicit Settings(Section first = Section::general) {
    usePresets(ExportPreset::defaults());
    resetPreferences();
    ZoetraIntegration::screen() = [this](const QString& name) { screens.push_back(name); };
    Workspace::shared() = {[this](const QUrl& url, const Workspace::Failed&) { revealed.push_back(url); },
                           {}};
    sharedFolderPanel() = [this](const FolderPanelRequest&) {
      ++folderPanels;
      return folderAnswer;
    };
    GeneralSettings::welcomeTour() = [this] { ++tours; };
    window = std::make_unique<ZoetraSettingsWindow>(first);
    // The qualified name is needed: ZoetraSettingsWindow has a static show() that opens the shared
    // window, and it hides the inherited one. This call shows the instance owned here.
    window->QWidget::show();
    settle();
    // Drops the events that resetting and opening caused, so a test's first takeEvents() holds
    // what the test itself did. The recorded screens stay, which lets a test check the report of
    // the first section.
    takeEvents();
  }
  // The window goes first, while the hooks it may call still point at a live object. The hooks are
  // then removed, as they capture this object, and the presets and preferences are restored. The
  // last takeEvents() discards what this cleanup noted, keeping it out of the next test.
  ~Settings() {
    window.reset();
    ZoetraIntegration::resetToDefaults();
    Workspace::shared() = savedWorkspace;
    sharedFolderPanel() = savedPanel;
    GeneralSettings::welcomeTour() = {};
    usePresets(ExportPreset::defaults());
    resetPreferences();
    takeEvents();
  }

  ZoetraSettingsView& view() const { return window->view(); }
  // Null while another section is shown, because the cast fails for a pane of another type. find()
  // below relies on this and returns null too.
  GeneralSettings* general() const { return qobject_cast<GeneralSettings*>(view().pane()); }
  template <class W>
  W* find(const QString& key) const {
    // The widget is looked up at each call, as the pane adds and removes controls with its state;
    // "saveTo.ask", for example, exists only while a folder is chosen. Look it up again after a
    // click instead of keeping the pointer.
    GeneralSettings* pane = general();
    return pane ? pane->find<W>(key) : nullptr;
  }
  // Clicks the middle of the widget, then lets pool work, queued events and deferred deletions
  // finish, so the result can be checked on the next line. A widget that the click caused to be
  // replaced may be gone on return.
  void click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
    settle();
  }
  // Emits the select's own signal in place of opening its list and picking a row, so this covers
  // what the pane does with a choice, not the popup. The ASSERT leaves this function alone; the
  // calling test goes on after a failure.
  void choose(const QString& key, const QVariant& value) {
    GSelect* select = find<GSelect>(key);
    ASSERT_NE(select, nullptr) << key.toStdString();
    emit select->selectionWritten(value);
    settle();
  }
  QString saveToText() const {
    auto* text = find<InspectorText>("saveTo.text");
    return text ? text->text() : QString();
  }
  // An absent line and an empty one both give an empty string, so tests that need the line to be
  // gone look for the widget itself.
  QString errorLine() const {
    auto* line = find<GStatusLine>("presets.error");
    return line ? line->text() : QString();
  }
  // The button of the confirmation dialog now showing over the view.
  GButton* dialogButton(const QString& title) const {
    // The search covers the buttons of the pane as well as those of the dialog, and the first
    // visible one with this exact title wins. Null means no such button is showing, so check it
    // before clicking.
    for (GButton* button : view().findChildren<GButton*>())
      if (button->title() == title && button->isVisible()) return button;
    return nullptr;
  }
};

// Asks the accessibility interface, which is what a screen reader sees, and not the row's own
// selected(). The two can drift apart, so the sidebar test checks both. A widget without an
// interface counts as not selected.
bool readsSelected(QWidget& widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
  return accessible && accessible->state().selected;
}

TEST(SettingsWindow, TheFirstSectionIsTheOneZoetraSettingsNamesExactly) {
  // The match is exact: "privacy" in lower case falls back to General, as do an unknown name, an
  // empty value and an absent variable. The last two are separate cases because the variable is
  // set to nothing in one and missing in the other.
  const std::pair<std::optional<const char*>, Section> cases[] = {
      {"Privacy", Section::privacy}, {"Updates", Section::updates}, {"privacy", Section::general},
      {"x", Section::general},       {"", Section::general},        {std::nullopt, Section::general},
  };
  for (const auto& [value, section] : cases) {
    Environment environment{{"HOME", "/home/ann"}};
    if (value) environment[QStringLiteral("ZOETRA_SETTINGS")] = QString::fromLatin1(*value);
    EXPECT_EQ(ZoetraSettingsView::firstSection(environment), section) << value.value_or("(absent)");
  }
}

TEST(SettingsWindow, ReportsEachSectionAndSelectsOnlyItsRow) {
  Settings f(Section::privacy);
  EXPECT_EQ(f.window->windowTitle(), "Zoetra Settings");
  EXPECT_EQ(f.view().size(), QSize(720, 520));
  // Exactly one report, made while the window was being built. A second entry would mean that
  // opening counts the first section twice.
  EXPECT_EQ(f.screens, std::vector<QString>{"settings.privacy"});
  EXPECT_EQ(f.general(), nullptr);

  f.screens.clear();
  for (Section section : {Section::stickers, Section::general, Section::themes}) {
    f.click(f.view().row(section));
    EXPECT_EQ(f.view().section(), section);
    // The rows that were not clicked are checked too, so a row that keeps its selection after
    // another is chosen fails here.
    for (Section other : ZoetraSettingsView::sections) {
      EXPECT_EQ(f.view().row(other).selected(), other == section);
      EXPECT_EQ(readsSelected(f.view().row(other)), other == section)
          << ZoetraSettingsView::title(other).toStdString();
    }
  }
  EXPECT_EQ(f.screens, (std::vector<QString>{"settings.stickers", "settings.general", "settings.themes"}));
  // Clicking the shown section changes nothing and reports nothing.
  f.click(f.view().row(Section::themes));
  EXPECT_EQ(f.screens.size(), 3u);
}

TEST(SettingsWindow, NewProjectControlsWriteTheirPreferences) {
  Settings f;
  ZoetraPreferences& prefs = ZoetraPreferences::shared();
  GStepperField* fps = f.find<GStepperField>("fps.stepper");
  GStepperField* colors = f.find<GStepperField>("colors.stepper");
  ASSERT_TRUE(fps && colors);
  EXPECT_EQ(fps->value(), 12);
  EXPECT_EQ(colors->value(), 48);

  // One press moves the colours by 8, from the 48 set by resetPreferences() to 56, and is expected
  // to note a single event.
  f.click(colors->increase());
  EXPECT_EQ(prefs.newProjectColors(), 56);
  EXPECT_EQ(takeEvents(),
            std::vector<std::string>{"setting.changed from=preferences setting=new_project_colors value=56"});

  // Steps stop at the ends of the ranges; typed values are held within them.
  const struct {
    GStepperField* stepper;
    qint64 start;
    qint64 delta;
    qint64 expected;
  } steps[] = {{fps, 50, 1, 50}, {fps, 1, -1, 1}, {colors, 252, 8, 256}, {colors, 5, -8, 2}};
  // The value is set first and then nudged, so each case tests one end of a range. Colours at 252
  // plus 8 would be 260 and stop at 256; at 5 minus 8 they would be -3 and stop at 2. Frames per
  // second stay within 1 to 50.
  for (const auto& step : steps) {
    step.stepper->setValue(step.start);
    step.stepper->nudge(step.delta);
    EXPECT_EQ(step.stepper->value(), step.expected);
  }
  // Selecting the old text makes the typed digits replace it. Without this they would join the 1
  // left by the steps above. The typed 90 is over the range, so commit() brings it down to 50.
  fps->entry().selectAll();
  QTest::keyClicks(&fps->entry(), QStringLiteral("90"));
  fps->commit();
  settle();
  EXPECT_EQ(prefs.newProjectFPS(), 50);

  GSelect* dither = f.find<GSelect>("dither.select");
  ASSERT_NE(dither, nullptr);
  QStringList titles;
  for (const GSelectOption& option : dither->options()) titles << option.title;
  EXPECT_EQ(titles, QStringList({"None", "Ordered", "Blue Noise", "Floyd\u2013Steinberg", "Sierra Lite",
                                 "Atkinson"}));
  // Throws away the events of the steps and the typed value, so the comparison below sees the
  // dither change alone.
  takeEvents();
  f.choose("dither.select", dither->options()[3].value);
  EXPECT_EQ(prefs.newProjectDither(), ZoetraPreferences::Dither::floydSteinberg);
  EXPECT_EQ(f.find<GSelect>("dither.select")->selection(), dither->options()[3].value);
  EXPECT_EQ(takeEvents(),
            std::vector<std::string>{
                "setting.changed from=preferences setting=new_project_dither value=floyd_steinberg"});
}

TEST(SettingsWindow, SaveToAsksEachTimeUntilAFolderIsChosen) {
  Settings f;
  ZoetraPreferences& prefs = ZoetraPreferences::shared();
  EXPECT_EQ(f.saveToText(), "Ask each time");
  ASSERT_NE(f.find<GButton>("saveTo.choose"), nullptr);
  // The button that goes back to asking is absent, not just disabled, while there is no folder to
  // forget. It appears after a choice and goes again once pressed.
  EXPECT_EQ(f.find<GButton>("saveTo.ask"), nullptr);

  // A cancelled panel changes nothing.
  f.click(*f.find<GButton>("saveTo.choose"));
  EXPECT_EQ(f.folderPanels, 1);
  EXPECT_EQ(prefs.exportsFolder(), std::nullopt);
  EXPECT_TRUE(takeEvents().empty());

  // The folder lies under the home folder so that the shortened text can be checked: the
  // preference keeps the full path while the pane shows "~/Exports/GIFs". The event says just
  // "chosen", so the path does not reach it.
  const QString folder = QDir::home().filePath(QStringLiteral("Exports/GIFs"));
  f.folderAnswer = QUrl::fromLocalFile(folder);
  f.click(*f.find<GButton>("saveTo.choose"));
  EXPECT_EQ(prefs.exportsFolder(), folder);
  EXPECT_EQ(f.saveToText(), "~/Exports/GIFs");
  ASSERT_NE(f.find<GButton>("saveTo.ask"), nullptr);
  EXPECT_EQ(takeEvents(),
            std::vector<std::string>{"setting.changed from=preferences setting=exports_folder value=chosen"});

  f.click(*f.find<GButton>("saveTo.ask"));
  EXPECT_EQ(prefs.exportsFolder(), std::nullopt);
  EXPECT_EQ(f.saveToText(), "Ask each time");
  EXPECT_EQ(f.find<GButton>("saveTo.ask"), nullptr);
}

TEST(SettingsWindow, TheDefaultPresetOffersNoPresetFirst) {
  Settings f;
  // With an empty list the select still holds one entry, "No preset", so its options can be
  // indexed without a check for emptiness.
  usePresets({});
  settle();
  ASSERT_NE(f.find<GSelect>("preset.select"), nullptr);
  ASSERT_EQ(f.find<GSelect>("preset.select")->options().size(), 1);
  EXPECT_EQ(f.find<GSelect>("preset.select")->options()[0].title, "No preset");

  usePresets({preset("mine", "Mine"), preset("slack", "Slack")});
  settle();
  QStringList titles;
  for (const GSelectOption& option : f.find<GSelect>("preset.select")->options()) titles << option.title;
  EXPECT_EQ(titles, QStringList({"No preset", "Mine", "Slack"}));
  takeEvents();
  f.choose("preset.select", QStringLiteral("mine"));
  EXPECT_EQ(ZoetraPreferences::shared().defaultPresetID(), "mine");
  // An empty QVariant is the value of "No preset". It must clear the preference to nullopt rather
  // than store an empty id.
  f.choose("preset.select", QVariant());
  EXPECT_EQ(ZoetraPreferences::shared().defaultPresetID(), std::nullopt);
  // The user's own preset is noted as "custom", not by its id. Both choices are read in one take,
  // which also checks their order.
  EXPECT_EQ(takeEvents(),
            (std::vector<std::string>{"setting.changed from=preferences setting=default_preset value=custom",
                                      "setting.changed from=preferences setting=default_preset value=none"}));
}

TEST(SettingsWindow, RestoringThePresetsAsksAndShowsAFailedWrite) {
  Settings f;
  const QString file = ExportPresets::file();
  const std::vector<ExportPreset> mine{preset("mine", "Mine")};
  usePresets(mine);

  // Cancel: the file and the list stay, and no line shows.
  f.click(*f.find<GButton>("presets.restore"));
  ASSERT_NE(f.dialogButton("Cancel"), nullptr);
  f.click(*f.dialogButton("Cancel"));
  EXPECT_EQ(ExportPresets::load(), mine);
  EXPECT_EQ(ExportPresetStore::shared().presets(), mine);
  EXPECT_EQ(f.find<GStatusLine>("presets.error"), nullptr);
  EXPECT_TRUE(takeEvents().empty());

  // A data folder where the file cannot be written: the reason shows, the list is unchanged.
  QFile::remove(file);
  // A folder standing at the file's own path makes the write fail whatever the permissions are, so
  // the case also works for a user who may write everywhere.
  ASSERT_TRUE(QDir().mkdir(file));
  f.click(*f.find<GButton>("presets.restore"));
  ASSERT_NE(f.dialogButton("Restore Defaults"), nullptr);
  f.click(*f.dialogButton("Restore Defaults"));
  // The blocking folder has to go before the save further down, which writes a real file to the
  // same path.
  QDir(file).removeRecursively();
  EXPECT_TRUE(f.errorLine().startsWith("Couldn't restore the presets: ")) << f.errorLine().toStdString();
  // The fixed opening is 30 characters long, counting its last space, so a longer line proves that
  // a reason follows it.
  EXPECT_GT(f.errorLine().size(), 30);
  EXPECT_EQ(ExportPresetStore::shared().presets(), mine);
  // takeEvents() clears the delivered events and not the failures, so earlier tests may have left
  // some here. The check therefore looks at the last one instead of the count.
  ASSERT_FALSE(ZoetraEventSink::shared().failures().empty());
  EXPECT_EQ(ZoetraEventSink::shared().failures().back().operation, "presets.restore");
  // The command is noted once it is confirmed, even though the write failed; the cancelled attempt
  // above noted nothing.
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"command.used command=presets.restore via=button"});

  // Away and back: a new pane without the line, listing what the file holds now.
  const std::vector<ExportPreset> edited{preset("edited", "Edited outside")};
  // Writes the file but leaves the store alone, as an outside editor would. The store still holds
  // the old list, so the new title can reach the select only through the pane's own read.
  ExportPresets::save(edited);
  f.click(f.view().row(Section::stickers));
  f.click(f.view().row(Section::general));
  EXPECT_EQ(f.find<GStatusLine>("presets.error"), nullptr);
  // The pane's read of the file starts once it is on screen, a turn or two after the click; the
  // bound only catches a hang.
  const auto lastTitle = [&] { return f.find<GSelect>("preset.select")->options().back().title; };
  EXPECT_TRUE(QTest::qWaitFor([&] { return lastTitle() == "Edited outside"; }, 120'000))
      << lastTitle().toStdString();
  EXPECT_EQ(ExportPresetStore::shared().presets(), edited);

  // Confirmed with a writable folder, the defaults come back.
  f.click(*f.find<GButton>("presets.restore"));
  f.click(*f.dialogButton("Restore Defaults"));
  EXPECT_EQ(ExportPresets::load(), ExportPreset::defaults());
  EXPECT_EQ(ExportPresetStore::shared().presets(), ExportPreset::defaults());
  EXPECT_EQ(f.find<GStatusLine>("presets.error"), nullptr);
}

TEST(SettingsWindow, EditPresetsRevealsTheFileAndTheTourOpens) {
  Settings f;
  const QString data = ZoetraPaths::layout().data;
  // Removing the data folder shows that the button makes it again. The path comes from the
  // redirected data root set in SettingsTestRun.h, so this deletes the run's own folder; without
  // that redirection it would delete the user's.
  QDir(data).removeRecursively();
  f.click(*f.find<GButton>("presets.edit"));
  EXPECT_TRUE(QDir(data).exists()) << "the data folder is made for the file manager";
  EXPECT_FALSE(QFile::exists(QDir(data).filePath("Presets.json"))) << "the file itself is not made";
  ASSERT_EQ(f.revealed.size(), 1u);
  EXPECT_EQ(f.revealed[0].toLocalFile(), QDir(data).filePath("Presets.json"));
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"command.used command=presets.edit via=settings"});

  f.click(*f.find<GButton>("welcomeTour"));
  EXPECT_EQ(f.tours, 1);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"command.used command=settings.welcometour via=button"});

  // The box starts on because resetPreferences() sets the splash to true, so one click turns it
  // off.
  f.click(*f.find<GCheckbox>("splash"));
  EXPECT_FALSE(ZoetraPreferences::shared().showSplash());
  EXPECT_EQ(takeEvents(),
            std::vector<std::string>{"setting.changed from=preferences setting=show_splash value=off"});
}

TEST(SettingsWindow, OpensCentredOnTheRequestingWindowsScreenAndClosesOnEscapeAndCtrlW) {
  QWidget from;
  from.setGeometry(40, 40, 300, 200);
  from.show();
  from.activateWindow();
  // The window has to be active before show() is called, since that is how the settings window
  // learns which window asked for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&from));
  const QRect area = from.screen()->availableGeometry();
  for (const QKeyCombination keys :
       {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
    SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
    ZoetraSettingsWindow& window = ZoetraSettingsWindow::show();
    ASSERT_TRUE(window.isVisible());
    // Halving odd widths and heights can move a centre by a pixel in each direction, hence a
    // tolerance of 2 and not an exact match.
    EXPECT_LE((window.frameGeometry().center() - area.center()).manhattanLength(), 2) << "centred";
    QTest::keyClick(&window, keys.key(), keys.keyboardModifiers());
    // The reference is used again after closing, so the shared window must be hidden by the key
    // and not deleted. The second round opens it once more to try the other shortcut.
    EXPECT_FALSE(window.isVisible());
    from.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&from));
  }
}

TEST(SettingsWindow, TheHarnessOpensItsOwnWindowHalfASecondAfterLaunch) {
  installSettingsWindows();
  const auto shownSettings = [] {
    std::vector<ZoetraSettingsWindow*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<ZoetraSettingsWindow*>(widget); window && window->isVisible())
        shown.push_back(window);
    return shown;
  };
  const std::pair<const char*, Section> cases[] = {{"Privacy", Section::privacy}, {"", Section::general}};
  for (const auto& [value, section] : cases) {
    const std::vector<ZoetraSettingsWindow*> before = shownSettings();
    ZoetraEvidenceHarness::installIfRequested(Environment{{"ZOETRA_SETTINGS", value}});
    QTest::qWait(200);
    // The windows are compared by address. In the second round the list already holds the Privacy
    // window, so this says that it is still there and that no other has joined it.
    EXPECT_EQ(shownSettings(), before) << "not before half a second";
    // Then as soon as the timer fires, however late a busy machine makes it; the bound only
    // catches a hang.
    const auto opened = [&, asked = section] {
      // Both conditions are needed. In the second round one window is open from the start, but it
      // shows Privacy, so the wait goes on until the General window has taken its place.
      const std::vector<ZoetraSettingsWindow*> now = shownSettings();
      return now.size() == 1 && now[0]->view().section() == asked;
    };
    ASSERT_TRUE(QTest::qWaitFor(opened, 120'000)) << "no window on the section asked for";
    settle();
    const std::vector<ZoetraSettingsWindow*> shown = shownSettings();
    ASSERT_EQ(shown.size(), 1u) << "a later request replaces the earlier window";
    EXPECT_EQ(shown[0]->windowTitle(), "Zoetra Settings");
    EXPECT_EQ(shown[0]->view().section(), section) << value;
    const Qt::WindowFlags flags = shown[0]->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are how a Qt window is given a fixed size; the missing
    // maximise button alone would not stop resizing by the frame.
    EXPECT_EQ(shown[0]->minimumSize(), shown[0]->maximumSize());
  }
  ZoetraEvidenceHarness::settingsOpener() = {};
  ZoetraEvidenceHarness::installIfRequested(Environment{});
  // The harness's window outlives the request that opened it. It is deleted here so that later
  // tests do not find it among the top-level widgets.
  for (ZoetraSettingsWindow* window : shownSettings()) delete window;
}

// --- Performance ---

QString sizeText(PerformanceSettings& pane) {
  auto* field = pane.find<GValueField>("size.value");
  return field ? field->text() : QString();
}
// A missing button counts as disabled, so a true result also proves that the button is there.
bool clearEnabled(PerformanceSettings& pane) {
  auto* button = pane.find<GButton>("clear");
  return button && button->isEnabled();
}
void waitMeasured(PerformanceSettings& pane) {
  // The spy is connected before the value is looked at, so a measurement that arrives in between
  // is not missed. If the size is already known there is no further signal to expect, and waiting
  // would run into the 5 second limit.
  QSignalSpy measured(&pane, &PerformanceSettings::measured);
  if (!pane.cacheBytes()) {
    ASSERT_TRUE(measured.wait(5000));
  }
  settle();
}

TEST(SettingsWindow, PerformanceMeasuresOffTheMainThreadAndMakesAMissingFolder) {
  const QString caches = ZoetraPaths::layout().caches;
  QDir(caches).removeRecursively();
  PerformanceSettings pane(nullptr);
  // Nothing is measured until the pane is shown. Up to then it has no size, says so, and keeps
  // Clear disabled.
  EXPECT_EQ(sizeText(pane), "Calculating\u2026");
  EXPECT_FALSE(clearEnabled(pane));

  pane.show();
  waitMeasured(pane);
  EXPECT_EQ(pane.cacheBytes(), 0);
  EXPECT_EQ(sizeText(pane), "Zero KB");
  EXPECT_TRUE(QDir(caches).exists());
  EXPECT_TRUE(clearEnabled(pane));

  // Outside the settings window there is no one to ask, so nothing is cleared.
  QFile file(QDir(caches).filePath("spill.bin"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(20000, 'x'));
  file.close();
  QTest::mouseClick(pane.find<GButton>("clear"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(file.exists());
  // A clear would drop the known size before measuring again, so a size still present shows that
  // none was started.
  EXPECT_TRUE(pane.cacheBytes().has_value());
  EXPECT_TRUE(takeEvents().empty());
  QDir(caches).removeRecursively();
}

// Qt's raster engine splits the main thread's large fills and image draws over the global pool and
// waits for them: the walk of a large cache folder must not need a thread of it. The pane is told it
// is shown without being painted, which would itself wait for the held pool.
TEST(SettingsWindow, PerformanceMeasuresWithoutAThreadOfTheGlobalPool) {
  ZoetraPaths::ensure(ZoetraPaths::layout().caches);
  testing::NarrowGlobalPool global;
  ASSERT_TRUE(global.hold());
  PerformanceSettings pane(nullptr);
  QShowEvent shown;
  QCoreApplication::sendEvent(&pane, &shown);
  // waitMeasured() cannot be used here: it ends in settle(), which waits for the global pool, and
  // that pool is held until release() below.
  EXPECT_TRUE(global.eventually([&] { return pane.cacheBytes().has_value(); }))
      << "the measurement waits for the global pool";
  global.release();
}

TEST(SettingsWindow, ClearingTheCacheAsksThenEmptiesItAndMeasuresAgain) {
  const QString caches = ZoetraPaths::ensure(ZoetraPaths::layout().caches);
  QDir(caches).mkpath("previews");
  QFile file(QDir(caches).filePath("previews/one.png"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(50000, 'x'));
  file.close();

  Settings f(Section::performance);
  auto* pane = qobject_cast<PerformanceSettings*>(f.view().pane());
  ASSERT_NE(pane, nullptr);
  waitMeasured(*pane);
  const QString full = sizeText(*pane);
  // The expected text is worked out from a separate count of the folder, so the test does not fix
  // how a size is worded or how the platform counts bytes.
  EXPECT_EQ(full, fileByteCountText(ZoetraPreferences::cacheBytes()));
  EXPECT_NE(full, "Zero KB");

  f.click(*pane->find<GButton>("clear"));
  ASSERT_NE(f.dialogButton("Cancel"), nullptr);
  EXPECT_NE(f.dialogButton("Clear"), nullptr);
  f.click(*f.dialogButton("Cancel"));
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(sizeText(*pane), full);
  EXPECT_TRUE(takeEvents().empty());

  f.click(*pane->find<GButton>("clear"));
  // The caches' worker held, so neither the clear nor its measurement can come back before the pane
  // is looked at: the old size is gone at once, and Clear is offered only with a size measured after.
  testing::PoolHold worker(PerformanceSettings::cachePoolForTesting());
  ASSERT_TRUE(worker.hold());
  // A plain click, without the settling of f.click(), leaves the pane's refresh pending.
  // rebuildNow() then brings it up to date at once, so the state between the clear and the new
  // measurement can be seen.
  QTest::mouseClick(f.dialogButton("Clear"), Qt::LeftButton);
  pane->rebuildNow();
  EXPECT_EQ(sizeText(*pane), "Calculating\u2026");
  EXPECT_FALSE(clearEnabled(*pane));
  EXPECT_FALSE(pane->cacheBytes().has_value());
  worker.release();

  waitMeasured(*pane);
  EXPECT_EQ(sizeText(*pane), "Zero KB");
  EXPECT_TRUE(clearEnabled(*pane));
  EXPECT_TRUE(QDir(caches).exists());
  // The file lay in a subfolder, so an empty cache folder shows that whole subfolders are removed
  // while the folder itself stays.
  EXPECT_TRUE(QDir(caches).isEmpty());
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"command.used command=settings.clearcache via=button"});
}

// --- Stickers ---

// A PNG of one colour, so each colour is a sticker of its own to the library's content hash.
void writeImage(const QString& path, QColor colour) {
  QDir().mkpath(QFileInfo(path).path());
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(path, "PNG"));
}

TEST(SettingsWindow, StickersCountAddAndRevealThroughTheLibrary) {
  Settings f;
  QTemporaryDir root;
  QTemporaryDir outside;
  writeImage(root.filePath("Cats/cat.png"), Qt::red);
  // The chooser captures this list by reference, so a test changes the answer by assigning to it
  // between clicks. Empty, it stands for a cancelled panel.
  std::vector<QUrl> chosen;
  StickerLibraryServices services;
  services.chooseFiles = [&](const OpenPanelRequest&) { return chosen; };
  StickerLibrary library(root.path(), false, services);
  StickerSettings pane(library);
  pane.show();
  const auto count = [&] { return pane.find<GValueField>("count.value")->text(); };
  const auto line = [&] {
    auto* status = pane.find<GStatusLine>("message");
    return status ? status->text() : QString();
  };
  const auto waitMessage = [&](const auto& start) {
    QSignalSpy changed(&pane, &StickerSettings::messageChanged);
    start();
    // QSignalSpy::wait() counts signals that arrive after it is called, so the message has to come
    // through the event loop once start() has returned. Settling before this line could use up the
    // signal and make the wait time out.
    ASSERT_TRUE(changed.wait(5000));
    settle();
  };
  EXPECT_EQ(count(), "1 in 1 folders");
  EXPECT_EQ(line(), "");

  // A folder of what the library holds already; then one with a new image.
  writeImage(outside.filePath("again/cat.png"), Qt::red);
  f.folderAnswer = QUrl::fromLocalFile(outside.filePath("again"));
  waitMessage([&] { QTest::mouseClick(pane.find<GButton>("addFolder"), Qt::LeftButton); });
  EXPECT_EQ(line(), "No images found in that folder.");
  writeImage(outside.filePath("new/dog.png"), Qt::blue);
  f.folderAnswer = QUrl::fromLocalFile(outside.filePath("new"));
  waitMessage([&] { QTest::mouseClick(pane.find<GButton>("addFolder"), Qt::LeftButton); });
  EXPECT_EQ(line(), "Added 1 stickers.");
  EXPECT_EQ(count(), "2 in 2 folders");
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"stickers.library action=add_folder countBucket=0",
                                                    "stickers.library action=add_folder countBucket=1"}));

  // Cancelled panels change nothing and note nothing.
  f.folderAnswer.reset();
  QTest::mouseClick(pane.find<GButton>("addFolder"), Qt::LeftButton);
  QTest::mouseClick(pane.find<GButton>("addImages"), Qt::LeftButton);
  settle();
  EXPECT_EQ(line(), "Added 1 stickers.");
  EXPECT_TRUE(takeEvents().empty());

  writeImage(outside.filePath("bird.png"), Qt::green);
  chosen = {QUrl::fromLocalFile(outside.filePath("bird.png"))};
  waitMessage([&] { QTest::mouseClick(pane.find<GButton>("addImages"), Qt::LeftButton); });
  EXPECT_EQ(line(), "Added 1 sticker");
  EXPECT_EQ(count(), "3 in 3 folders");
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"stickers.library action=add_images countBucket=1"});

  // Revealing always notes "0"; the rescan notes the count before it and keeps the line.
  f.click(*pane.find<GButton>("reveal"));
  ASSERT_EQ(f.revealed.size(), 1u);
  EXPECT_EQ(f.revealed[0].toLocalFile(), library.userRoot());
  // This was the one image in its folder, so the rescan is expected to lower both numbers, from 3
  // in 3 to 2 in 2.
  QFile::remove(root.filePath("Cats/cat.png"));
  QSignalSpy published(&library, &StickerLibrary::stickersChanged);
  f.click(*pane.find<GButton>("reload"));
  // f.click() settles, so the library may have published before this line is reached. The count is
  // looked at first because wait() would not see a signal that has already come.
  ASSERT_TRUE(published.count() > 0 || published.wait(5000));
  settle();
  EXPECT_EQ(count(), "2 in 2 folders");
  EXPECT_EQ(line(), "Added 1 sticker");
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"stickers.library action=reveal_folder countBucket=0",
                                                    "stickers.library action=reload countBucket=2_3"}));
}

TEST(SettingsWindow, TheSharedLibraryAddsImagesThroughTheChooserSetAtLaunch) {
  int panels = 0;
  // The chooser is set before the Stickers pane opens on the shared library. Its empty answer is a
  // cancelled panel, so no message and no event may follow.
  StickerLibrary::setSharedFileChooser([&](const OpenPanelRequest& request) {
    ++panels;
    EXPECT_EQ(request.prompt, "Add to Library");
    return std::vector<QUrl>{};
  });
  Settings f(Section::stickers);
  auto* pane = qobject_cast<StickerSettings*>(f.view().pane());
  ASSERT_NE(pane, nullptr);
  f.click(*pane->find<GButton>("addImages"));
  EXPECT_EQ(panels, 1);
  EXPECT_EQ(pane->message(), std::nullopt);
  EXPECT_TRUE(takeEvents().empty());
  // The chooser refers to the local counter, so it has to be removed before the test returns.
  StickerLibrary::setSharedFileChooser({});
}

// --- Privacy and Updates ---

bool shows(InspectorPanel& pane, const char* key) { return pane.widget(QString::fromLatin1(key)) != nullptr; }

TEST(SettingsWindow, PrivacyWithoutHooksKeepsItsSwitchesToThePane) {
  Settings f(Section::privacy);
  auto* pane = qobject_cast<PrivacySettings*>(f.view().pane());
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->find<GCheckbox>("usage")->isOn());
  f.click(*pane->find<GCheckbox>("diagnostics"));
  EXPECT_FALSE(pane->find<GCheckbox>("diagnostics")->isOn());
  EXPECT_FALSE(pane->find<GButton>("feedback.send")->isEnabled());
  EXPECT_TRUE(shows(*pane, "unconfigured"));
  EXPECT_FALSE(shows(*pane, "dataControls") || shows(*pane, "morePanel"));
  f.click(*pane->find<GButton>("feedback.send"));
  EXPECT_TRUE(takeEvents().empty()) << "a disabled button notes nothing";

  f.click(f.view().row(Section::updates));
  f.click(f.view().row(Section::privacy));
  pane = qobject_cast<PrivacySettings*>(f.view().pane());
  // Going to another section and back builds a new pane. With no hook to keep the change, the
  // switch is on again.
  EXPECT_TRUE(pane->find<GCheckbox>("diagnostics")->isOn());
}

TEST(SettingsWindow, PrivacyAppliesThroughItsHooks) {
  Settings f;
  std::vector<std::tuple<bool, bool, QString>> applied;
  int feedback = 0;
  // The hooks are set while General is showing, because the Privacy pane takes its switches and
  // extra panels from them when it is built by the click below.
  ZoetraIntegration::sharing() = {true, false, true};
  ZoetraIntegration::setSharing() = [&](bool usage, bool diagnostics, const QString& source) {
    applied.emplace_back(usage, diagnostics, source);
  };
  ZoetraIntegration::showFeedback() = [&] { ++feedback; };
  ZoetraIntegration::isConfigured() = true;
  ZoetraIntegration::dataControls() = [] { return new QLabel("data"); };
  ZoetraIntegration::morePanel() = [] { return new QLabel("more"); };
  f.click(f.view().row(Section::privacy));
  auto* pane = qobject_cast<PrivacySettings*>(f.view().pane());
  ASSERT_NE(pane, nullptr);
  EXPECT_FALSE(pane->find<GCheckbox>("diagnostics")->isOn());
  EXPECT_FALSE(shows(*pane, "unconfigured"));
  ASSERT_TRUE(shows(*pane, "dataControls") && shows(*pane, "morePanel"));
  EXPECT_EQ(qobject_cast<QLabel*>(pane->widget("morePanel"))->text(), "more");

  f.click(*pane->find<GCheckbox>("usage"));
  // Each change hands over both switches, not just the one clicked: usage goes off and diagnostics
  // stays off as it started. The next call passes usage as false although sharing() was not
  // updated, so the pane keeps the current pair itself.
  EXPECT_EQ(applied, (std::vector<std::tuple<bool, bool, QString>>{{false, false, "settings"}}));
  f.click(*pane->find<GCheckbox>("diagnostics"));
  EXPECT_EQ(applied.back(), std::make_tuple(false, true, QString("settings")));

  ASSERT_TRUE(pane->find<GButton>("feedback.send")->isEnabled());
  takeEvents();
  f.click(*pane->find<GButton>("feedback.send"));
  EXPECT_EQ(feedback, 1);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"command.used command=help.feedback via=settings"});
}

TEST(SettingsWindow, UpdatesNoteTheSwitchWithOrWithoutItsHook) {
  for (const bool hooked : {false, true}) {
    // A new fixture for each round: its destructor resets the integration, so the hooks of one
    // round do not carry over into another.
    Settings f;
    std::vector<bool> applied;
    int checks = 0;
    if (hooked) {
      ZoetraIntegration::setAutomaticUpdates() = [&](bool on) { applied.push_back(on); };
      ZoetraIntegration::checkForUpdates() = [&] { ++checks; };
      ZoetraIntegration::isConfigured() = true;
    }
    f.click(f.view().row(Section::updates));
    auto* pane = qobject_cast<UpdateSettings*>(f.view().pane());
    ASSERT_NE(pane, nullptr);
    takeEvents();
    f.click(*pane->find<GCheckbox>("automatic"));
    f.click(*pane->find<GCheckbox>("automatic"));
    // The switch starts on, so two clicks give off and then on. Both are noted with or without a
    // hook, while the applied list below fills only when there is one.
    EXPECT_EQ(takeEvents(),
              (std::vector<std::string>{"setting.changed from=settings setting=automatic_updates value=off",
                                        "setting.changed from=settings setting=automatic_updates value=on"}))
        << hooked;
    EXPECT_EQ(applied, (hooked ? std::vector<bool>{false, true} : std::vector<bool>{}));
    EXPECT_EQ(pane->find<GButton>("checkNow")->isEnabled(), hooked);
    EXPECT_EQ(shows(*pane, "unconfigured"), !hooked);
    // Without hooks the button is disabled, and the click has to leave both the counter and the
    // events untouched.
    f.click(*pane->find<GButton>("checkNow"));
    EXPECT_EQ(checks, hooked ? 1 : 0);
    EXPECT_EQ(takeEvents(),
              (hooked ? std::vector<std::string>{"command.used command=app.checkupdates via=settings"}
                      : std::vector<std::string>{}));
  }
}

// --- Themes ---

TEST(SettingsWindow, AThemeCardRepaintsTheWholeWindow) {
  testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, false});
  Settings f(Section::themes);
  auto* picker = qobject_cast<GThemePicker*>(f.view().pane());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->columns(), 3);
  QWidget* viewport = f.view().scrollView().viewport();
  // The picker must be taller than the view for the next checks to mean something: with no scroll
  // bar showing, a card could not be covered by one.
  ASSERT_GT(f.view().scrollView().verticalScrollBar()->maximum(), 0) << "the picker scrolls";
  GThemeCard& lastInRow = *picker->cards()[2];
  EXPECT_EQ(lastInRow.width(), GThemePicker::cardWidth(501, 3));
  // The card's right edge is mapped into the viewport's coordinates. With three columns, card 2
  // ends the first row and so reaches furthest to the right.
  EXPECT_LE(lastInRow.mapTo(viewport, QPoint(lastInRow.width(), 0)).x(), viewport->width())
      << "the scroll bar covers no card";
  // The sidebar's bottom corner: far from the picker, so only a window-wide repaint changes it.
  const auto sidebar = [&] { return testkit::grab(*f.window).pixelColor(4, f.window->height() - 4); };
  const QColor before = sidebar();
  GThemeCard* other = nullptr;
  for (GThemeCard* card : picker->cards())
    if (card->family() != ZoetraThemeFamily::zoetra) other = card;
  ASSERT_NE(other, nullptr);
  f.click(*other);
  EXPECT_EQ(ZoetraThemeManager::shared().family(), other->family());
  const QColor after = sidebar();
  EXPECT_TRUE(testkit::sameColour(after, ZoetraThemeManager::shared().palette().panel()));
  EXPECT_NE(after, before);
  // The click changed the shared theme manager, so the family is set back for the tests that
  // follow.
  ZoetraThemeManager::shared().selectFamily(ZoetraThemeFamily::zoetra);
}

// Every section in both themes: the sidebar in the panel colour and the pane drawn whole.
TEST(SettingsWindow, Pictures) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    for (Section section : ZoetraSettingsView::sections) {
      SCOPED_TRACE(ZoetraSettingsView::title(section).toStdString());
      Settings f(section);
      // A chosen folder makes the General pane show its path and the extra button, its fuller
      // form. The fixture's destructor clears the preference again.
      ZoetraPreferences::shared().setExportsFolder(QDir::home().filePath(QStringLiteral("Movies/GIFs")));
      if (auto* pane = qobject_cast<PerformanceSettings*>(f.view().pane())) waitMeasured(*pane);
      settle();
      const QImage picture = testkit::grab(*f.window);
      picture.save(testkit::artefactPath(
          QStringLiteral("settings-%1-%2.png")
              .arg(ZoetraSettingsView::title(section).toLower(), dark ? "dark" : "light")));
      // The sampled point is the sidebar's bottom corner, away from the rows, so the panel colour
      // is expected there whichever section is selected.
      EXPECT_TRUE(testkit::sameColour(picture.pixelColor(4, picture.height() - 4),
                                      ZoetraThemeManager::shared().palette().panel()));
      ASSERT_NE(f.view().pane(), nullptr);
      EXPECT_TRUE(testkit::drawnWhole(*f.view().pane()));
    }
  }
}

}  // namespace
}  // namespace zoetra
