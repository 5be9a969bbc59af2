// The settings window driven through its widgets: the first section and the screen names, the
// sidebar's selection, the General pane's controls and the preferences and events they write, the
// presets file's buttons, the harness's window, and pictures. Preferences, presets and events live
// in folders of this run.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "App/Document/FilePanels.h"
#include "App/Shell/Workspace.h"
#include "App/Shell/ZoetraPaths.h"
#include "App/Shell/ZoetraPreferences.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSelect.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Support/WidgetKit.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/Settings/ZoetraSettingsWindow.h"

namespace zoetra {

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Section = ZoetraSettingsView::Section;

// Set before anything resolves the data folder, the defaults store or the shared sink: the presets
// file and the preferences are this run's own, and events are kept although the data folder is set.
QTemporaryDir& dataRoot() {
  static QTemporaryDir root;
  return root;
}
const bool redirected = [] {
  qputenv("ZOETRA_DATA_ROOT", dataRoot().path().toLocal8Bit());
  qputenv("ZOETRA_DEFAULTS_SUITE", "zoetra-settings-test");
  qputenv("ZOETRA_BEACONRY", "1");
  return true;
}();

ExportPreset preset(const char* id, const char* name) {
  ExportPreset made = ExportPreset::defaults().front();
  made.id = QString::fromLatin1(id);
  made.name = QString::fromLatin1(name);
  return made;
}

// The shared sink's events since the last take, each with its string properties in key order.
std::vector<std::string> takeEvents() {
  std::vector<std::string> lines;
  for (const ZoetraEvent& event : ZoetraEventSink::shared().delivered()) {
    std::string line = event.name().toStdString();
    for (const auto& [key, value] : event.properties()) {
      if (const auto* text = std::get_if<QString>(&value))
        line += " " + key.toStdString() + "=" + text->toStdString();
    }
    lines.push_back(line);
  }
  ZoetraEventSink::shared().clearDelivered();
  return lines;
}

void settle() {
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The presets file and the store both hold `presets`.
void usePresets(const std::vector<ExportPreset>& presets) {
  settle();
  ExportPresets::save(presets);
  ExportPresetStore::shared().setPresets(presets);
}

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
  std::optional<QUrl> folderAnswer;
  int folderPanels = 0;
  int tours = 0;
  Workspace::Actions savedWorkspace = Workspace::shared();
  FolderPanelFunction savedPanel = sharedFolderPanel();
  std::unique_ptr<ZoetraSettingsWindow> window;

  explicit Settings(Section first = Section::general) {
    usePresets(ExportPreset::defaults());
    resetPreferences();
    ZoetraIntegration::screen() = [this](const QString& name) { screens.push_back(name); };
    Workspace::shared() = {[this](const QUrl& url) { revealed.push_back(url); }, {}};
    sharedFolderPanel() = [this](const FolderPanelRequest&) {
      ++folderPanels;
      return folderAnswer;
    };
    GeneralSettings::welcomeTour() = [this] { ++tours; };
    window = std::make_unique<ZoetraSettingsWindow>(first);
    window->QWidget::show();
    settle();
    takeEvents();
  }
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
  GeneralSettings* general() const { return qobject_cast<GeneralSettings*>(view().pane()); }
  template <class W>
  W* find(const QString& key) const {
    GeneralSettings* pane = general();
    return pane ? pane->find<W>(key) : nullptr;
  }
  void click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
    settle();
  }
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
  QString errorLine() const {
    auto* line = find<GStatusLine>("presets.error");
    return line ? line->text() : QString();
  }
  // The button of the confirmation dialog now showing over the view.
  GButton* dialogButton(const QString& title) const {
    for (GButton* button : view().findChildren<GButton*>())
      if (button->title() == title && button->isVisible()) return button;
    return nullptr;
  }
};

bool readsSelected(QWidget& widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
  return accessible && accessible->state().selected;
}

TEST(SettingsWindow, TheFirstSectionIsTheOneZoetraSettingsNamesExactly) {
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
  EXPECT_EQ(f.screens, std::vector<QString>{"settings.privacy"});
  EXPECT_EQ(f.general(), nullptr);

  f.screens.clear();
  for (Section section : {Section::stickers, Section::general, Section::themes}) {
    f.click(f.view().row(section));
    EXPECT_EQ(f.view().section(), section);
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
  for (const auto& step : steps) {
    step.stepper->setValue(step.start);
    step.stepper->nudge(step.delta);
    EXPECT_EQ(step.stepper->value(), step.expected);
  }
  fps->entry().setText(QStringLiteral("90"));
  fps->commit();
  settle();
  EXPECT_EQ(prefs.newProjectFPS(), 50);

  GSelect* dither = f.find<GSelect>("dither.select");
  ASSERT_NE(dither, nullptr);
  QStringList titles;
  for (const GSelectOption& option : dither->options()) titles << option.title;
  EXPECT_EQ(titles, QStringList({"None", "Ordered", "Blue Noise", "Floyd\u2013Steinberg", "Sierra Lite",
                                 "Atkinson"}));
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
  EXPECT_EQ(f.find<GButton>("saveTo.ask"), nullptr);

  // A cancelled panel changes nothing.
  f.click(*f.find<GButton>("saveTo.choose"));
  EXPECT_EQ(f.folderPanels, 1);
  EXPECT_EQ(prefs.exportsFolder(), std::nullopt);
  EXPECT_TRUE(takeEvents().empty());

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
  f.choose("preset.select", QVariant());
  EXPECT_EQ(ZoetraPreferences::shared().defaultPresetID(), std::nullopt);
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
  ASSERT_TRUE(QDir().mkdir(file));
  f.click(*f.find<GButton>("presets.restore"));
  ASSERT_NE(f.dialogButton("Restore Defaults"), nullptr);
  f.click(*f.dialogButton("Restore Defaults"));
  QDir(file).removeRecursively();
  EXPECT_TRUE(f.errorLine().startsWith("Couldn't restore the presets: ")) << f.errorLine().toStdString();
  EXPECT_GT(f.errorLine().size(), 30);
  EXPECT_EQ(ExportPresetStore::shared().presets(), mine);
  ASSERT_FALSE(ZoetraEventSink::shared().failures().empty());
  EXPECT_EQ(ZoetraEventSink::shared().failures().back().operation, "presets.restore");
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"command.used command=presets.restore via=button"});

  // Away and back: a new pane without the line, listing what the file holds now.
  const std::vector<ExportPreset> edited{preset("edited", "Edited outside")};
  ExportPresets::save(edited);
  f.click(f.view().row(Section::stickers));
  f.click(f.view().row(Section::general));
  EXPECT_EQ(f.find<GStatusLine>("presets.error"), nullptr);
  // The pane's read of the file starts once it is on screen, a turn or two after the click.
  const auto lastTitle = [&] { return f.find<GSelect>("preset.select")->options().back().title; };
  for (int i = 0; i < 100 && lastTitle() != "Edited outside"; ++i) QTest::qWait(10);
  EXPECT_EQ(lastTitle(), "Edited outside");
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

  f.click(*f.find<GCheckbox>("splash"));
  EXPECT_FALSE(ZoetraPreferences::shared().showSplash());
  EXPECT_EQ(takeEvents(),
            std::vector<std::string>{"setting.changed from=preferences setting=show_splash value=off"});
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
    EXPECT_EQ(shownSettings(), before) << "not before half a second";
    QTest::qWait(500);
    settle();
    const std::vector<ZoetraSettingsWindow*> shown = shownSettings();
    ASSERT_EQ(shown.size(), 1u) << "a later request replaces the earlier window";
    EXPECT_EQ(shown[0]->windowTitle(), "Zoetra Settings");
    EXPECT_EQ(shown[0]->view().section(), section) << value;
    const Qt::WindowFlags flags = shown[0]->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(shown[0]->minimumSize(), shown[0]->maximumSize());
  }
  ZoetraEvidenceHarness::settingsOpener() = {};
  ZoetraEvidenceHarness::installIfRequested(Environment{});
  for (ZoetraSettingsWindow* window : shownSettings()) delete window;
}

TEST(SettingsWindow, Pictures) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    Settings f;
    ZoetraPreferences::shared().setExportsFolder(QDir::home().filePath(QStringLiteral("Movies/GIFs")));
    settle();
    testkit::grab(*f.window).save(
        testkit::artefactPath(QStringLiteral("settings-general-") + (dark ? "dark" : "light") + ".png"));
  }
}

}  // namespace
}  // namespace zoetra
