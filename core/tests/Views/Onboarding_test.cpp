// The welcome tour driven through its widgets: the steps with their texts, events and screen names,
// the choices handed to fake integration hooks, every way of ending it and the flag it leaves, keys,
// pictures; and the sample project on the real router and document windows: the movie written once
// and reused, the window that gets the caption, a failed write and a file that is no movie.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <chrono>
#include <thread>

#include "../Support/NarrowGlobalPool.h"
#include "App/Document/DocumentController.h"
#include "App/Document/DocumentRouter.h"
#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Base/FilePanels.h"
#include "Base/ZoetraPaths.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GNotice.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GThemePicker.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/DocumentSliceKit.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/AwaitTask.h"
#include "Support/MovieReader.h"
#include "Support/WidgetKit.h"
#include "Views/DocumentWindow.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Onboarding/OnboardingSample.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Onboarding/OnboardingWindow.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/SettingsTestRun.h"
#include "Views/Splash/ZoetraSplash.h"

namespace zoetra {
namespace {

using testing::settle;
using testing::takeEvents;
using Lines = std::vector<std::string>;

const QString kCompletedKey = QStringLiteral("zoetra.onboarding.completed");

std::optional<bool> storedFlag() { return ZoetraPreferences::shared().store()->boolean(kCompletedKey); }

// A fresh installation's tour with recording hooks: the hooks behave as the integration layer's do
// (note the sharing change and publish the new choice), and record what they were handed.
struct Tour {
  std::vector<QString> screens;
  std::vector<std::tuple<bool, bool, QString>> shared;
  std::vector<bool> automatic;
  std::optional<QUrl> folderAnswer;
  FolderPanelFunction savedPanel = sharedFolderPanel();

  explicit Tour(bool hooked = true) {
    qunsetenv("ZOETRA_ONBOARDING");
    ZoetraPreferences& prefs = ZoetraPreferences::shared();
    prefs.store()->remove(kCompletedKey);
    prefs.setExportsFolder(std::nullopt);
    prefs.setDefaultPresetID(std::nullopt);
    ExportPresetStore::shared().setPresets(ExportPreset::defaults());
    OnboardingView::lastStep() = 0;
    ZoetraIntegration::resetToDefaults();
    ZoetraIntegration::screen() = [this](const QString& name) { screens.push_back(name); };
    if (hooked) {
      ZoetraIntegration::setSharing() = [this](bool usage, bool diagnostics, const QString& source) {
        shared.emplace_back(usage, diagnostics, source);
        ZoetraEventSink::shared().note(ZoetraEvent::sharingChanged(usage, diagnostics, source));
        ZoetraIntegration::sharing() = {usage, diagnostics, true};
      };
      ZoetraIntegration::setAutomaticUpdates() = [this](bool on) {
        automatic.push_back(on);
        ZoetraIntegration::automaticUpdates() = on;
      };
    }
    sharedFolderPanel() = [this](const FolderPanelRequest&) { return folderAnswer; };
    takeEvents();
  }
  ~Tour() {
    if (OnboardingView* open = OnboardingWindow::current()) open->close();
    settle();
    qunsetenv("ZOETRA_ONBOARDING");
    ZoetraIntegration::resetToDefaults();
    sharedFolderPanel() = savedPanel;
    ZoetraPreferences::shared().setExportsFolder(std::nullopt);
    ZoetraPreferences::shared().setDefaultPresetID(std::nullopt);
    takeEvents();
  }

  OnboardingView& show() {
    OnboardingWindow::show();
    settle();
    EXPECT_NE(OnboardingWindow::current(), nullptr);
    return *OnboardingWindow::current();
  }
  static OnboardingView& view() { return *OnboardingWindow::current(); }
  template <class W>
  static W* find(const QString& key) {
    return OnboardingWindow::current() ? view().find<W>(key) : nullptr;
  }
  static QString text(const QString& key) {
    auto* text = find<InspectorText>(key);
    return text ? text->text() : QString();
  }
  static void click(const QString& key) {
    QWidget* widget = OnboardingWindow::current() ? view().widget(key) : nullptr;
    ASSERT_NE(widget, nullptr) << key.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
  }
};

TEST(OnboardingTour, AFullPassNotesItsEventsInOrderAndAppliesTheTicksOnlyOnContinue) {
  Tour f;
  OnboardingView& view = f.show();
  EXPECT_EQ(view.windowTitle(), "Welcome to Zoetra");
  EXPECT_EQ(view.size(), QSize(620, 520));
  EXPECT_EQ(view.minimumSize(), view.maximumSize());
  EXPECT_TRUE(view.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(view.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(view.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(f.text("title"), "Pick a look");
  EXPECT_EQ(f.text("counter"), "1 of 3");
  ASSERT_NE(f.find<GThemePicker>("theme.picker"), nullptr);
  EXPECT_EQ(f.find<GThemePicker>("theme.picker")->columns(), 4);
  EXPECT_EQ(f.find<GButton>("back"), nullptr);
  EXPECT_EQ(takeEvents(), Lines{"onboarding.step_viewed direction=open step=0"});

  f.click("continue");
  EXPECT_EQ(f.text("title"), "Where GIFs go");
  EXPECT_EQ(f.text("counter"), "2 of 3");
  ASSERT_TRUE(f.find<GCheckbox>("usage") && f.find<GCheckbox>("diagnostics") && f.find<GCheckbox>("updates"));
  EXPECT_EQ(f.find<GStatusLine>("usage.copy")->text(), ZoetraSharingCopy::usage);
  EXPECT_EQ(f.find<GStatusLine>("diagnostics.copy")->text(), ZoetraSharingCopy::diagnostics);
  f.click("diagnostics");
  f.click("updates");
  EXPECT_TRUE(f.shared.empty() && f.automatic.empty()) << "nothing is applied before Continue";
  EXPECT_EQ(ZoetraIntegration::sharing(), (ZoetraIntegration::Sharing{true, true, false}));

  f.click("continue");
  EXPECT_EQ(f.shared, (std::vector<std::tuple<bool, bool, QString>>{{true, false, "onboarding"}}));
  EXPECT_EQ(f.automatic, std::vector<bool>{false});
  EXPECT_EQ(f.text("title"), "Make your first GIF");
  EXPECT_EQ(f.text("counter"), "3 of 3");
  EXPECT_EQ(f.find<GButton>("continue"), nullptr);
  ASSERT_NE(f.find<GButton>("sample"), nullptr);
  EXPECT_EQ(f.find<GButton>("sample")->title(), "Open the Sample Project");

  // Back twice and forward again: going back applies nothing; leaving the exports step again
  // applies the same choice again.
  f.click("back");
  f.click("back");
  f.click("continue");
  f.click("continue");
  EXPECT_EQ(f.shared.size(), 2u);
  f.click("empty");
  EXPECT_EQ(OnboardingWindow::current(), nullptr);
  EXPECT_EQ(
      takeEvents(),
      (Lines{"onboarding.step_viewed direction=continue step=1",
             "sharing.changed diagnostics=false from=onboarding usage=true",
             "setting.changed from=onboarding setting=automatic_updates value=off",
             "onboarding.step_viewed direction=continue step=2",
             "onboarding.step_viewed direction=back step=1", "onboarding.step_viewed direction=back step=0",
             "onboarding.step_viewed direction=continue step=1",
             "sharing.changed diagnostics=false from=onboarding usage=true",
             "setting.changed from=onboarding setting=automatic_updates value=off",
             "onboarding.step_viewed direction=continue step=2",
             "command.used command=onboarding.empty via=button",
             "onboarding.completed automaticUpdates=false diagnostics=false start=empty step=2 usage=true"}));
  EXPECT_EQ(f.screens, (std::vector<QString>{"onboarding.theme", "onboarding.exports", "onboarding.first_gif",
                                             "onboarding.exports", "onboarding.theme", "onboarding.exports",
                                             "onboarding.first_gif"}));
  EXPECT_EQ(storedFlag(), true);
  EXPECT_TRUE(DocumentController::shared().documents().empty()) << "starting empty opens nothing";
}

TEST(OnboardingTour, WithoutHooksContinueStillNotesTheUpdateSetting) {
  Tour f(false);
  f.show();
  f.click("continue");
  f.click("updates");
  f.click("continue");
  EXPECT_EQ(takeEvents(), (Lines{"onboarding.step_viewed direction=open step=0",
                                 "onboarding.step_viewed direction=continue step=1",
                                 "setting.changed from=onboarding setting=automatic_updates value=off",
                                 "onboarding.step_viewed direction=continue step=2"}));
  EXPECT_TRUE(ZoetraIntegration::automaticUpdates()) << "no hook took the choice";
}

TEST(OnboardingTour, ClosingEarlyCompletesWithTheChoicesThatWereInForce) {
  Tour f;
  f.show();
  f.click("continue");
  f.click("diagnostics");
  takeEvents();
  Tour::view().close();
  settle();
  EXPECT_EQ(OnboardingWindow::current(), nullptr);
  EXPECT_EQ(
      takeEvents(),
      Lines{"onboarding.completed automaticUpdates=true diagnostics=true start=closed step=1 usage=true"});
  EXPECT_TRUE(f.shared.empty()) << "the untick was never applied";
  EXPECT_EQ(storedFlag(), true);

  // Reopened from the settings: the ticks start from the hooks again, and ending it notes nothing.
  OnboardingWindow::install();
  GeneralSettings::welcomeTour()();
  settle();
  ASSERT_NE(OnboardingWindow::current(), nullptr);
  EXPECT_EQ(Tour::view().step(), OnboardingView::theme);
  EXPECT_TRUE(Tour::view().diagnostics());
  Tour::view().close();
  settle();
  EXPECT_EQ(takeEvents(), Lines{"onboarding.step_viewed direction=open step=0"});
  GeneralSettings::welcomeTour() = {};
}

TEST(OnboardingTour, TheEnvironmentDecidesWhetherAnEndingIsNoted) {
  // "off": the tour counts as done, so ending it notes nothing; "reset": it never counts as done,
  // and ending it by a button notes that ending once, not a second, "closed" one as the window goes.
  const std::pair<const char*, Lines> cases[] = {
      {"off", {}},
      {"reset",
       {"onboarding.completed automaticUpdates=true diagnostics=true start=empty step=2 usage=true"}},
  };
  for (const auto& [value, expected] : cases) {
    Tour f;
    qputenv("ZOETRA_ONBOARDING", value);
    f.show();
    f.click("continue");
    f.click("continue");
    takeEvents();
    f.click("empty");
    Lines completions;
    for (const std::string& line : takeEvents())
      if (line.starts_with("onboarding.completed")) completions.push_back(line);
    EXPECT_EQ(completions, expected) << value;
    EXPECT_EQ(storedFlag(), true) << value;
    EXPECT_EQ(OnboardingWindow::current(), nullptr);
  }
}

TEST(OnboardingTour, ShowingItAgainKeepsTheWindowOnItsStep) {
  Tour f;
  OnboardingView& view = f.show();
  f.click("continue");
  takeEvents();
  OnboardingWindow::show();
  settle();
  EXPECT_EQ(OnboardingWindow::current(), &view);
  EXPECT_EQ(view.step(), OnboardingView::exports);
  EXPECT_EQ(f.text("counter"), "2 of 3");
  EXPECT_TRUE(takeEvents().empty()) << "no second opening";
}

TEST(OnboardingTour, ReturnContinuesOnTheFirstTwoStepsOnly) {
  Tour f;
  OnboardingView& view = f.show();
  for (const int expected : {1, 2, 2}) {
    QTest::keyClick(&view, Qt::Key_Return);
    settle();
    ASSERT_EQ(OnboardingWindow::current(), &view) << "Return never ends the tour";
    EXPECT_EQ(view.step(), expected);
  }
  EXPECT_EQ(f.shared.size(), 1u);
  EXPECT_EQ(storedFlag(), std::nullopt);
}

// Escape ends the tour as its close button does, wherever the keys are in it; in an open list it
// closes the list only.
TEST(OnboardingTour, EscapeClosesItAsItsCloseButtonDoesWhereverTheKeysAre) {
  struct Case {
    const char* keys;
    int step;
    const char* control;  // none: the keys where the step leaves them (Continue, or nothing)
  };
  const Case cases[] = {
      {"Escape on Continue", OnboardingView::theme, "continue"},
      {"Escape on a theme card", OnboardingView::theme, "theme.picker"},
      {"Escape on a check box", OnboardingView::exports, "diagnostics"},
      {"Escape on the closed preset select", OnboardingView::exports, "preset.select"},
      {"Escape on Start Empty", OnboardingView::firstGif, "empty"},
      {"Escape on Back", OnboardingView::firstGif, "back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tour f;
    OnboardingView& view = f.show();
    for (int step = 0; step < c.step; ++step) f.click("continue");
    ASSERT_EQ(view.step(), c.step);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QWidget* control = view.widget(QString::fromLatin1(c.control));
    ASSERT_NE(control, nullptr);
    // A picker's keys are on its first card.
    if (!(control->focusPolicy() & Qt::TabFocus))
      for (QWidget* child : control->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) {
          control = child;
          break;
        }
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view.isAncestorOf(QApplication::focusWidget()));
    takeEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(OnboardingWindow::current(), nullptr) << "the tour stayed";
    EXPECT_EQ(takeEvents(), Lines{"onboarding.completed automaticUpdates=true diagnostics=true start=closed "
                                  "step=" +
                                  std::to_string(c.step) + " usage=true"});
    EXPECT_EQ(storedFlag(), true);
  }

  Tour f;
  OnboardingView& view = f.show();
  f.click("continue");
  f.click("preset.select");
  GSelect* select = f.find<GSelect>("preset.select");
  ASSERT_NE(select, nullptr);
  ASSERT_TRUE(select->isOpen());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(select->isOpen());
  EXPECT_EQ(OnboardingWindow::current(), &view) << "Escape in the list closed the tour";
}

// Return in an open list belongs to the list: it chooses the row typed to and closes the list,
// and the tour stays on its step.
TEST(OnboardingTour, ReturnInAnOpenListChoosesTheRowAndNothingMore) {
  Tour f;
  OnboardingView& view = f.show();
  f.click("continue");
  ASSERT_EQ(view.step(), OnboardingView::exports);
  f.click("preset.select");
  GSelect* select = f.find<GSelect>("preset.select");
  ASSERT_NE(select, nullptr);
  ASSERT_TRUE(select->isOpen());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_D);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(view.step(), OnboardingView::exports) << "Return went on to the next step";
  EXPECT_FALSE(f.find<GSelect>("preset.select")->isOpen());
  EXPECT_EQ(ZoetraPreferences::shared().defaultPresetID(), "discord") << "the row typed to was dropped";
}

TEST(OnboardingTour, TheExportsStepWritesTheFolderAndThePresetAtOnce) {
  Tour f;
  f.show();
  f.click("continue");
  ZoetraPreferences& prefs = ZoetraPreferences::shared();
  EXPECT_EQ(f.text("saveTo.text"), "Ask each time");
  EXPECT_EQ(f.find<GButton>("saveTo.ask"), nullptr) << "the settings' own button";
  f.click("saveTo.choose");
  EXPECT_EQ(prefs.exportsFolder(), std::nullopt) << "a cancelled panel changes nothing";
  f.folderAnswer = QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("Movies/GIFs")));
  f.click("saveTo.choose");
  EXPECT_EQ(prefs.exportsFolder(), QDir::home().filePath(QStringLiteral("Movies/GIFs")));
  EXPECT_EQ(f.text("saveTo.text"), "~/Movies/GIFs");

  GSelect* select = f.find<GSelect>("preset.select");
  ASSERT_NE(select, nullptr);
  QStringList titles;
  for (const GSelectOption& option : select->options()) titles << option.title;
  ASSERT_EQ(titles.size(), qsizetype(ExportPreset::defaults().size() + 1));
  EXPECT_EQ(titles.front(), "No preset");
  EXPECT_EQ(titles[1], ExportPreset::defaults().front().name);
  emit select->selectionWritten(QStringLiteral("slack"));
  settle();
  EXPECT_EQ(prefs.defaultPresetID(), "slack");
  emit f.find<GSelect>("preset.select")->selectionWritten(QVariant());
  settle();
  EXPECT_EQ(prefs.defaultPresetID(), std::nullopt);
  EXPECT_EQ(prefs.store()->string(QStringLiteral("defaultPresetID")), std::nullopt) << "none is stored";
  EXPECT_EQ(takeEvents(), (Lines{"onboarding.step_viewed direction=open step=0",
                                 "onboarding.step_viewed direction=continue step=1",
                                 "setting.changed from=preferences setting=exports_folder value=chosen",
                                 "setting.changed from=preferences setting=default_preset value=slack",
                                 "setting.changed from=preferences setting=default_preset value=none"}));
}

// Each step in both themes: on the theme's panel colour, drawn whole in the fixed window, with its
// way on (Continue, or the sample project at the end) written inside it.
TEST(OnboardingTour, Pictures) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    Tour f;
    ZoetraPreferences::shared().setExportsFolder(QDir::home().filePath(QStringLiteral("Movies/GIFs")));
    f.show();
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      settle();
      OnboardingView& view = Tour::view();
      const QImage picture = testkit::grab(view);
      picture.save(testkit::artefactPath(
          QStringLiteral("onboarding-%1-%2.png").arg(step).arg(dark ? "dark" : "light")));
      EXPECT_TRUE(
          testkit::sameColour(picture.pixelColor(2, 2), ZoetraThemeManager::shared().palette().panel()));
      EXPECT_TRUE(testkit::drawnWhole(view));
      // Each step's way on, the last step's being the sample project.
      QWidget* next = view.widget(step < 2 ? QStringLiteral("continue") : QStringLiteral("sample"));
      ASSERT_NE(next, nullptr);
      EXPECT_TRUE(next->isVisibleTo(&view));
      EXPECT_TRUE(view.rect().contains(testkit::areaIn(*next, view)));
      EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*next, view)));
      if (step < 2) f.click("continue");
    }
  }
}

// --- The sample project ---

// The captions of a window's project, as their strings.
QStringList captions(const DocumentWindowSlices& model) {
  QStringList found;
  if (!model.snapshot()) return found;
  for (const ProjectSnapshot::Track& track : model.snapshot()->tracks)
    for (const ProjectSnapshot::Clip& clip : track.clips)
      if (clip.text) found << clip.text->string;
  return found;
}

// The live windows that show the sample movie.
std::vector<DocumentWindowSlices*> sampleWindows() {
  const QUrl url = QUrl::fromLocalFile(OnboardingSample::file());
  std::vector<DocumentWindowSlices*> found;
  for (DocumentWindowSlices* model : testing::liveWindows(WindowRegistry::shared()))
    if (const std::optional<MediaAsset> asset = model->asset(); asset && asset->url == url)
      found.push_back(model);
  return found;
}

std::size_t readySampleWindows() {
  std::size_t ready = 0;
  for (DocumentWindowSlices* model : sampleWindows())
    ready += model->phase().kind == DocumentPhase::Kind::ready;
  return ready;
}

// Document windows made the application's way, closed without questions at the end.
struct SampleRun {
  SampleRun() {
    installDocumentWindows();
    QDir(QFileInfo(OnboardingSample::file()).path()).removeRecursively();
    QFile::remove(QFileInfo(OnboardingSample::file()).path());
  }
  ~SampleRun() {
    for (Document* document : DocumentController::shared().documents()) document->close();
    settle();
    QDir(QFileInfo(OnboardingSample::file()).path()).removeRecursively();
    QFile::remove(QFileInfo(OnboardingSample::file()).path());
  }
};

TEST(OnboardingSample, AFailedWriteTellsWhyThenTheMovieIsWrittenOnceAndCaptioned) {
  SampleRun run;
  const QString movie = OnboardingSample::file();
  const QString folder = QFileInfo(movie).path();
  {
    // Where the folder should be, a file: the movie cannot be written.
    ZoetraPaths::ensure(QFileInfo(folder).path());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const qsizetype notices = GNotice::shared().pending().size();
    ZoetraEventSink::shared().clearDelivered();
    // The start window's own screen is not what is looked at here.
    const ZoetraSplash::Hooks savedHooks = ZoetraSplash::hooks();
    ZoetraSplash::hooks().makeStartContent = [](QSizeF, double, std::function<void()>, QWidget* parent) {
      return new QWidget(parent);
    };
    EXPECT_EQ(testing::awaitTask(OnboardingSample::run()), OnboardingSample::Outcome::writeFailed);
    ASSERT_FALSE(ZoetraEventSink::shared().failures().empty());
    EXPECT_EQ(ZoetraEventSink::shared().failures().back().operation, "sample.write");
    EXPECT_EQ(ZoetraEventSink::shared().failures().back().domain, "posix");
    EXPECT_TRUE(ZoetraSplash::isStartShowing());
    ASSERT_EQ(GNotice::shared().pending().size(), notices + 1);
    const GNotice::Item notice = GNotice::shared().pending().back();
    EXPECT_EQ(notice.title, "Couldn't make the sample project");
    EXPECT_TRUE(notice.message.startsWith("Zoetra couldn't write the sample video ("))
        << notice.message.toStdString();
    EXPECT_TRUE(notice.message.endsWith("). Open a video or image of your own to start."));
    EXPECT_GT(notice.message.size(), 100) << "the error's own words are inside";
    GNotice::shared().dismiss(notice.id);
    EXPECT_TRUE(sampleWindows().empty());
    // Closed the application's way: its fade's timers still refer to the window.
    ZoetraSplash::closeStart();
    ASSERT_TRUE(QTest::qWaitFor([] { return ZoetraSplash::currentWindow() == nullptr; }, 120000));
    ZoetraSplash::hooks() = savedHooks;
    QFile::remove(folder);
  }

  // The tour's button: the tour ends at once, and the movie is written and opened afterwards.
  Tour tour;
  tour.show();
  tour.click("continue");
  tour.click("continue");
  takeEvents();
  tour.click("sample");
  EXPECT_EQ(OnboardingWindow::current(), nullptr);
  EXPECT_EQ(takeEvents(), (Lines{"command.used command=onboarding.sample via=button",
                                 "onboarding.completed automaticUpdates=true diagnostics=true start=sample "
                                 "step=2 usage=true"}));
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        const std::vector<DocumentWindowSlices*> shown = sampleWindows();
        return !shown.empty() && !captions(*shown.front()).isEmpty();
      },
      120000));
  const testing::MovieFacts facts = testing::readMovie(movie.toStdString());
  EXPECT_EQ(facts.codecName, "h264");
  EXPECT_EQ(QSize(facts.width, facts.height), QSize(960, 540));
  EXPECT_EQ(facts.framePts.size(), 90u);
  ASSERT_EQ(sampleWindows().size(), 1u);
  DocumentWindowSlices& first = *sampleWindows().front();
  EXPECT_EQ(captions(first), QStringList{"Made with Zoetra"});
  const ProjectSnapshot::Clip* caption = nullptr;
  for (const ProjectSnapshot::Track& track : first.snapshot()->tracks)
    for (const ProjectSnapshot::Clip& clip : track.clips)
      if (clip.text) caption = &clip;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text->preset, ProjectSnapshot::TextPreset::bottom);

  // With a second ready window on the movie, using the sample again opens the file as it is in a
  // third, and the first registered of the ready ones takes the caption.
  const QDateTime written = QFileInfo(movie).lastModified();
  const qint64 bytes = QFileInfo(movie).size();
  DocumentRouter::shared().open(QUrl::fromLocalFile(movie));
  ASSERT_TRUE(QTest::qWaitFor([] { return readySampleWindows() == 2; }, 60000));
  EXPECT_EQ(testing::awaitTask(OnboardingSample::run()), OnboardingSample::Outcome::captioned);
  EXPECT_EQ(QFileInfo(movie).lastModified(), written);
  EXPECT_EQ(QFileInfo(movie).size(), bytes);
  ASSERT_TRUE(QTest::qWaitFor([] { return readySampleWindows() == 3; }, 60000));
  const std::vector<DocumentWindowSlices*> shown = sampleWindows();
  EXPECT_EQ(shown[0], &first);
  EXPECT_EQ(captions(first), (QStringList{"Made with Zoetra", "Made with Zoetra"}));
  EXPECT_TRUE(captions(*shown[1]).isEmpty());
  EXPECT_TRUE(captions(*shown[2]).isEmpty());
}

// Qt's raster engine splits the main thread's large fills and image draws over the global pool and
// waits for them: writing the sample movie must not need a thread of it. While the pool is held the
// event loop does not turn, since painting would wait for the pool too; the movie's file appears
// only once the writer has finished it (it is renamed into place), however long a busy machine
// makes that take. The bounds only catch a hang.
TEST(OnboardingSample, TheMovieIsWrittenWithoutAThreadOfTheGlobalPool) {
  SampleRun run;
  const QString movie = OnboardingSample::file();
  testing::NarrowGlobalPool global;
  ASSERT_TRUE(global.hold());
  QCoro::Task<OnboardingSample::Outcome> running = OnboardingSample::run();
  const QDeadlineTimer bound(testing::PoolHold::hangBound);
  while (!QFileInfo::exists(movie) && !bound.hasExpired())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(QFileInfo::exists(movie)) << "the writer waits for the global pool";
  global.release();
  ASSERT_TRUE(global.eventually([&] { return running.isReady(); }));
  EXPECT_EQ(testing::awaitTask(std::move(running)), OnboardingSample::Outcome::captioned);
}

TEST(OnboardingSample, AFileThatIsNoMovieFailsInItsWindowAndGetsNoCaption) {
  SampleRun run;
  const QString movie = OnboardingSample::file();
  ZoetraPaths::ensure(QFileInfo(movie).path());
  QFile file(movie);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a movie at all");
  file.close();
  const qsizetype notices = GNotice::shared().pending().size();
  EXPECT_EQ(testing::awaitTask(OnboardingSample::run()), OnboardingSample::Outcome::notFound);
  EXPECT_EQ(GNotice::shared().pending().size(), notices) << "the window tells it, not a notice";
  EXPECT_EQ(QFile(movie).size(), 18) << "the file is left as it was";
  bool failedWindow = false;
  for (DocumentWindowSlices* model : testing::liveWindows(WindowRegistry::shared()))
    failedWindow = failedWindow || model->phase().kind == DocumentPhase::Kind::failed;
  EXPECT_TRUE(failedWindow);
}

}  // namespace
}  // namespace zoetra
