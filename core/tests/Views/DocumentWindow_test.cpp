// The document window on a real model: its phase screens and their buttons, the palette's scrim,
// drops, the screen names it reports, its title's edited mark, the export sheet, the close question,
// its frame and its set-up.
#include "Views/DocumentWindow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "App/Document/DocumentController.h"
#include "App/Document/DocumentRouter.h"
#include "App/Document/ErrorPresenter.h"
#include "App/Document/RecoveryPackages.h"
#include "App/Document/WindowRegistry.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/FilePanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GNotice.h"
#include "DesignSystem/Components/ZoetraHeaderStrip.h"
#include "DesignSystem/Components/ZoetraTitlebar.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/MediaAsset.h"
#include "Support/WidgetKit.h"
#include "Views/DocumentPhaseScreens.h"
#include "Views/DocumentWindowKit.h"
#include "Views/Drops/WindowDrop.h"
#include "Views/ExportSheet/ExportSheet.h"
#include "Views/Splash/ZoetraSplash.h"
#include "Views/ZoetraCommands.h"
#include "Views/ZoetraWindowConfigurator.h"

namespace zoetra {
namespace {

using testing::buttonTitled;
using testing::DocumentWindowKit;
using testing::waitFor;

// The commands alone, without the way they were given, in the order the sink holds them. An event
// without a "command" property is skipped.
std::vector<std::string> commandsNoted() {
  std::vector<std::string> commands;
  for (const ZoetraEvent& event : ZoetraEventSink::shared().delivered()) {
    if (event.name() != QLatin1String("command.used")) continue;
    const auto found = event.properties().find(QStringLiteral("command"));
    if (found != event.properties().end()) commands.push_back(std::get<QString>(found->second).toStdString());
  }
  return commands;
}

// A project with one picture clip whose file has gone, so that the window opens on the missing
// screen, or is kept.
nlohmann::json projectWithAPicture(const QString& folder, bool keepPicture) {
  // The picture has to be on disk while loadImage reads it, even when the project is meant to miss
  // it afterwards.
  const QString path = QDir(folder).filePath("holiday.png");
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  EXPECT_TRUE(picture.save(path));
  // The project is built through the engine's own operations and saved by it, so the JSON has the
  // form a package holds.
  EngineProject project(64, 64);
  nlohmann::json asset = MediaAsset::loadImage(QUrl::fromLocalFile(path)).engineAsset(QStringLiteral("a1"));
  // The order inside the batch matters: the clip names track t1 and asset a1, so both are added
  // before it. Its source ends at 705'600'000, which is one second.
  project.apply({{"op", "batch"},
                 {"ops",
                  {{{"op", "asset.add"}, {"asset", asset}},
                   {{"op", "track.add"}, {"id", "t1"}, {"name", "Image 1"}},
                   {{"op", "clip.add"},
                    {"track", "t1"},
                    {"clip", {{"id", "c1"}, {"asset", "a1"}, {"source_out", 705'600'000}}}}}}});
  // Removed only after the asset was described: the JSON goes on naming a file that is no longer
  // there, and loading it leads to the missing-media phase.
  if (!keepPicture) QFile::remove(path);
  return nlohmann::json::parse(project.save().toStdString());
}

TEST(DocumentWindowScreens, OpenAnotherAndLocateNoteTheirCommandsAndAct) {
  std::vector<OpenPanelRequest> panels;
  // The panel function is shared by the whole process. This one records each request and returns
  // no files, as when the person cancels.
  sharedOpenPanel() = [&](const OpenPanelRequest& request) {
    panels.push_back(request);
    return std::vector<QUrl>{};
  };
  // The sink is shared between tests too, so notes left by an earlier one are dropped first.
  ZoetraEventSink::shared().clearDelivered();
  DocumentWindowKit window;
  window.show();
  // The phase is set directly; no file is opened to fail.
  testing::setPhase(*window.model, DocumentPhase::failed(QStringLiteral("That file is not a movie.")));
  ASSERT_EQ(window.view->phaseScreenKind(), DocumentWindowLayout::PhaseScreen::failed);
  GButton* openAnother = buttonTitled(*window.view, QStringLiteral("Open Another\u2026"));
  ASSERT_TRUE(openAnother);
  DocumentWindowKit::click(*openAnother);
  EXPECT_EQ(panels.size(), 1u) << "the router's open panel";
  EXPECT_EQ(commandsNoted(), std::vector<std::string>{"open.another"});

  // The same window now moves from the failed screen to the missing one. Loading finishes on a
  // later turn, hence the wait.
  window.load(projectWithAPicture(window.kit.folder.path(), false));
  ASSERT_TRUE(waitFor([&] { return window.model->phase().kind == DocumentPhase::Kind::missingMedia; }));
  // Looked up from the current phase screen, which is the missing-media screen by now.
  auto* zone = window.view->phaseScreen()->findChild<GDropZone*>();
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->accessibleName(), QStringLiteral("\u201choliday.png\u201d is missing"));
  DocumentWindowKit::click(zone->button());
  // Locating goes through the panel service the kit gave the model, not through the shared open
  // panel above. The kit's panel returns nothing, so the file stays missing.
  EXPECT_EQ(window.locatePanels, std::vector<QString>{QStringLiteral("Locate \u201choliday.png\u201d")});
  // The sink was not cleared in between, so both commands are listed in the order they were
  // clicked.
  EXPECT_EQ(commandsNoted(), (std::vector<std::string>{"open.another", "media.locate"}));
  // The function refers to this test's `panels`, which is about to go away, so it must not stay
  // installed.
  sharedOpenPanel() = nullptr;
}

// A file that fails once its window shows: the window's keys start on "Open Another…", its one use,
// and the banner stands in the middle of the canvas area, whether its message is short or long.
TEST(DocumentWindowScreens, AFailedOpenFocusesOpenAnotherInItsCentredBanner) {
  struct Case {
    const char* name;
    QString message;
  };
  const Case cases[] = {
      {"short", QStringLiteral("This file has no video track.")},
      {"long", QStringLiteral("Zoetra can't read this file. It may be damaged or in an unsupported format.")},
  };
  std::vector<OpenPanelRequest> panels;
  sharedOpenPanel() = [&](const OpenPanelRequest& request) {
    panels.push_back(request);
    return std::vector<QUrl>{};
  };
  // Takes the panel function away however the test ends, an early return from a failed ASSERT
  // included; it refers to `panels` above.
  const auto closePanel = qScopeGuard([] { sharedOpenPanel() = nullptr; });
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Each of the four passes, two messages in two themes, has to count only its own request.
      panels.clear();
      DocumentWindowKit window(DocumentWindowRegions::shared());
      window.model->panels().showInspector(true);
      // The window is shown and active while still loading, and fails only then. The focus
      // therefore has to move to a button that did not exist when the window opened.
      testing::setPhase(*window.model, DocumentPhase::loading(QStringLiteral("audio.mp4")));
      window.show();
      window.view->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
      testing::setPhase(*window.model, DocumentPhase::failed(c.message));
      // Gives the new screen a turn to be laid out and take the focus before its place is
      // measured.
      QCoreApplication::processEvents();

      const QWidget* screen = window.view->phaseScreen();
      ASSERT_NE(screen, nullptr);
      auto* banner = screen->findChild<GBanner*>();
      ASSERT_NE(banner, nullptr);
      // Banner and screen are both mapped into the window's coordinates, so that their centres can
      // be compared.
      const QRect shown(banner->mapTo(window.view.get(), QPoint(0, 0)), banner->size());
      const QPoint middle = QRect(screen->mapTo(window.view.get(), QPoint(0, 0)), screen->size()).center();
      // One pixel of slack, because QRect rounds its centre to a whole pixel: a rectangle 100 wide
      // at x 0 has its centre at 49.
      EXPECT_LE(std::abs(shown.center().x() - middle.x()), 1) << "banner at x " << shown.x();
      EXPECT_LE(std::abs(shown.center().y() - middle.y()), 1) << "banner at y " << shown.y();
      testkit::grab(*window.view)
          .save(testkit::artefactPath(
              QStringLiteral("window-failed-%1-%2.png").arg(QLatin1String(c.name), dark ? "dark" : "light")));

      // Read before Return is pressed and used only to name the focused widget if the check below
      // fails.
      const QAccessibleInterface* focused =
          QAccessible::queryAccessibleInterface(QApplication::focusWidget());
      const std::string pressed = focused ? focused->text(QAccessible::Name).toStdString() : "nothing";
      // Sent to the native window, so that Qt itself passes the key to whatever has the focus; a
      // key sent to the button would prove nothing about the focus.
      QTest::keyClick(window.view->windowHandle(), Qt::Key_Return);
      EXPECT_EQ(panels.size(), 1u) << "Return pressed " << pressed;
    }
  }
}

// The screen is built on its own, without a window or a model, with a locate action that does
// nothing.
TEST(DocumentWindowScreens, AMissingFileInTheHomeFolderShowsTheHomeAsATilde) {
  PhaseScreen* screen =
      makeMissingMediaScreen(QStringLiteral("a.mov"), QDir::homePath() + "/Movies/a.mov", [] {});
  // The screen has no parent widget to delete it, so the test owns it.
  std::unique_ptr<PhaseScreen> owner(screen);
  // The home folder's own path is replaced by "~" and the rest of the path is kept.
  EXPECT_EQ(
      screen->findChild<GDropZone*>()->accessibleHint(),
      QStringLiteral("It was last at ~/Movies/a.mov. Locate it to keep working; your settings and frame "
                     "edits are safe."));
}

TEST(DocumentWindowRegions, ThePaletteClosesOnAScrimClickAndTheRegionsFollowThePhase) {
  DocumentWindowKit window;
  window.show();
  EXPECT_TRUE(window.view->toolbar());
  EXPECT_FALSE(window.view->bottomStack());
  // Both panels are asked for on the welcome screen. The request for the bin is remembered though
  // it cannot show yet: it appears below once the project is open, without being asked for again.
  window.model->panels().showMediaBin(true);
  window.model->panels().showInspector(true);
  EXPECT_FALSE(window.view->mediaBin()) << "no bin before the project is ready";
  ASSERT_TRUE(window.view->inspector()) << "the inspector on the welcome screen";
  EXPECT_EQ(window.view->inspector()->width(), 320) << "1280 is wider than the compact breakpoint";

  // Opening moves the window to the ready phase, which adds the bottom stack and the bin that was
  // waiting.
  testing::open(*window.model, testing::adjustmentProject(5), &window.document);
  ASSERT_TRUE(window.view->mediaBin());
  ASSERT_TRUE(window.view->bottomStack());
  EXPECT_EQ(window.view->mediaBin()->width(), 230);
  // Widgets have whole-pixel heights, so the model's height is cut to an integer before it is
  // compared.
  EXPECT_EQ(window.view->timelinePanel()->height(), int(window.model->panels().timelineHeight()));

  window.model->panels().showPalette(true);
  ASSERT_TRUE(window.view->paletteScrim());
  EXPECT_EQ(window.view->commandPalette()->y(), 84);
  // The click is sent straight to the scrim, at a point near the window's lower left corner.
  DocumentWindowKit::click(*window.view->paletteScrim(), QPoint(20, 700));
  // The click has to change the model, and the scrim has to go because the model changed.
  EXPECT_FALSE(window.model->panels().paletteVisible());
  EXPECT_FALSE(window.view->paletteScrim());
}

TEST(DocumentWindowDrops, AnEmptyDragIsRefusedAndItemsReachTheDropHandlerLater) {
  std::vector<ImageDrop::Providers> taken;
  // The handler is shared by the process and refers to `taken`; it is removed again at the end of
  // the test.
  windowDropHandler() = [&](WindowParts window, ImageDrop::Providers providers, ImageDrop::Promises) {
    EXPECT_TRUE(window.document());
    taken.push_back(std::move(providers));
  };
  DocumentWindowKit window;
  window.show();
  // Nothing at all, and then text that names no file: both are refused when the drag enters, so
  // the kit never sends a drop for them.
  QMimeData empty;
  EXPECT_FALSE(window.drop(empty));
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  EXPECT_FALSE(window.drop(text));

  QMimeData files;
  // The test never makes this file: only its address has to reach the handler.
  files.setUrls({QUrl::fromLocalFile("/tmp/a.mov")});
  EXPECT_TRUE(window.drop(files));
  // Right after the drop the list has to be empty still, and the highlight for a drag over the
  // window has to be gone.
  EXPECT_TRUE(taken.empty()) << "taken on a later turn, not inside the drop";
  EXPECT_FALSE(window.view->dropTargeted());
  ASSERT_TRUE(waitFor([&] { return taken.size() == 1; }));
  ASSERT_EQ(taken[0].items.size(), 1u);
  EXPECT_EQ(taken[0].items[0].url, QUrl::fromLocalFile("/tmp/a.mov"));

  QMimeData picture;
  // A picture dragged as data has no address. The handler runs after the drop has ended, so the
  // bytes have to be with the item by then.
  picture.setData(QStringLiteral("image/png"), QByteArray("png bytes"));
  EXPECT_TRUE(window.drop(picture));
  ASSERT_TRUE(waitFor([&] { return taken.size() == 2; }));
  ASSERT_EQ(taken[1].items.size(), 1u);
  EXPECT_EQ(taken[1].items[0].data.size(), 1u) << "the picture's bytes, copied during the drop";
  windowDropHandler() = nullptr;
}

TEST(DocumentWindowScreenNames, EachScreenIsReportedOnceItShows) {
  // Reports are queued: one may still arrive after the test, so the list outlives it.
  auto reported = std::make_shared<std::vector<QString>>();
  // The hook holds the shared pointer by value, so a late report still has a list to write to.
  ZoetraIntegration::screen() = [reported](const QString& name) { reported->push_back(name); };
  {
    // The inner scope destroys the window before the integration hooks are put back.
    DocumentWindowKit window;
    // With the inspector hidden a ready window is called "editor", with no tab after it.
    window.model->panels().showInspector(false);
    window.show();
    EXPECT_TRUE(waitFor([&] { return !reported->empty(); }));
    // The whole list is compared, so the first screen must have been reported exactly once and
    // nothing before it.
    EXPECT_EQ(*reported, std::vector<QString>{QStringLiteral("welcome")});
    testing::open(*window.model, testing::adjustmentProject(5), &window.document);
    // Only the latest name is checked from here on.
    EXPECT_TRUE(waitFor([&] { return reported->back() == QStringLiteral("editor"); }))
        << reported->back().toStdString();
    // The tab is chosen while the inspector is hidden, which does not change the screen's name;
    // showing the inspector then leads straight from "editor" to "editor.frames".
    window.model->panels().chooseInspectorTab(InspectorTab::frames);
    window.model->panels().showInspector(true);
    EXPECT_TRUE(waitFor([&] { return reported->back() == QStringLiteral("editor.frames"); }))
        << reported->back().toStdString();
  }
  ZoetraIntegration::resetToDefaults();
}

// An untitled project document with an edit, in a project window made the application's way.
struct EditedUntitledWindow {
  // A plain pointer that dangles once the document closes and is deleted, so tests watch the
  // document through a QPointer of their own.
  ZoetraProjectDocument* document = nullptr;
  // Turns null by itself when the window is destroyed, and stays null if no window was found.
  QPointer<QWidget> window;

  EditedUntitledWindow() {
    // Comes before any document is asked for its window.
    installDocumentWindows();
    document = static_cast<ZoetraProjectDocument*>(DocumentController::shared().makeUntitledDocument());
    DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    // Marks the document as changed without touching its project. That is enough for closing to
    // ask its question.
    document->updateChangeCount(Document::Change::done);
    // The model knows only the native window, so the widget is found by comparing handles over all
    // top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowHandle() == testing::sliceOf(document->model()).window()) window = widget;
    }
  }
};

TEST(DocumentWindowClosing, AnUntouchedDocumentClosesItsWindowItself) {
  // Made with new because closing deletes the document; the QPointer shows when that has happened.
  QPointer<ZoetraProjectDocument> document = new ZoetraProjectDocument();  // closing deletes it
  std::unique_ptr<DocumentWindowHost> host = makeDocumentWindow(*document);
  ASSERT_NE(host->window(), nullptr);
  EXPECT_EQ(host->window()->width(), 1280);
  host->show();
  // The signal has to come during close() itself: it is counted at once, with no events processed
  // in between.
  QSignalSpy closed(document.data(), &Document::closed);
  host->window()->close();
  EXPECT_EQ(closed.count(), 1);
  // The test runs outside an event loop, where objects given up with deleteLater would stay, so
  // their deletion is asked for here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(document.isNull());
}

TEST(DocumentWindowClosing, AnEditedUntitledWindowAsksAndCancelKeepsItWhileDeleteClosesIt) {
  EditedUntitledWindow untitled;
  ASSERT_TRUE(untitled.window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(untitled.window));
  // A guarded copy of the plain pointer, since the document is gone by the end.
  QPointer<ZoetraProjectDocument> document(untitled.document);

  // close() on an edited document does not close the window but puts the question in it, and the
  // buttons can be found as soon as the call returns.
  untitled.window->close();
  GButton* cancel = buttonTitled(*untitled.window, QStringLiteral("Cancel"));
  ASSERT_TRUE(cancel) << "the question shows in the window";
  EXPECT_TRUE(buttonTitled(*untitled.window, QStringLiteral("Save\u2026")));
  DocumentWindowKit::click(*cancel);
  QCoreApplication::processEvents();
  // Cancel has to leave both the window and its document alive.
  EXPECT_TRUE(untitled.window->isVisible());
  EXPECT_TRUE(document);

  // Closing a second time has to ask again; the cancelled question must not count as answered.
  untitled.window->close();
  GButton* discard = buttonTitled(*untitled.window, QStringLiteral("Delete"));
  ASSERT_TRUE(discard);
  DocumentWindowKit::click(*discard);
  // Delete ends the document without saving it, and its window is gone by the time the document
  // is.
  EXPECT_TRUE(waitFor([&] { return document.isNull(); }));
  EXPECT_FALSE(untitled.window);
}

// The visible texts of the window's labels: the titles and messages of what it presents.
QStringList labelTexts(const QWidget& window) {
  // Labels that are hidden are left out, so a notice already dismissed is not found by its text.
  QStringList texts;
  for (const QLabel* label : window.findChildren<QLabel*>())
    if (label->isVisible()) texts << label->text();
  return texts;
}

// Opens `package` as a launch reopens what an earlier process left, up to its shown window.
void reopenRecovered(const QString& package, QPointer<Document>& document, QWidget*& window) {
  // The document and window are handed back through references because the ASSERT macros work only
  // in functions that return void. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so that a
  // failure in here ends their test too.
  document = DocumentController::shared().makeDocument(QUrl::fromLocalFile(package));
  ASSERT_TRUE(document);
  // Set before the window is made, so the window can say from the start that its project was
  // recovered.
  document->setRecoveredFromEarlierRun();
  DocumentController::shared().addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
  auto* project = qobject_cast<ZoetraProjectDocument*>(document.data());
  ASSERT_TRUE(project);
  // Finds the widget that belongs to the model's native window.
  window = QWidget::find(testing::sliceOf(project->model()).window()->winId());
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

// Work an earlier process left in a recovery package reopens saying so and from when, and its close
// question asks about it as the recovered project it is, not as a new document.
TEST(DocumentWindowClosing, ARecoveredProjectSaysSoAndItsQuestionAsksAboutIt) {
  installDocumentWindows();
  QTemporaryDir folder;
  const QString package = folder.filePath("Untitled 3.zoetra");
  // A package is a folder with a project.json in it.
  ASSERT_TRUE(QDir().mkpath(package));
  {
    // The scope closes the file before its time is set below; a write that reached the disk later
    // would change the time again.
    QFile json(package + "/project.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QByteArray::fromStdString(projectWithAPicture(folder.path(), true).dump()));
  }
  // A fixed moment in place of the present, so the sentence that tells the time can be compared
  // word for word.
  const QDateTime kept(QDate(2026, 12, 14), QTime(9, 41));
  // Both the project file and the package folder get the time, so the test holds whichever of them
  // is read.
  for (const QString& path : {package + "/project.json", package}) {
    const timespec at{kept.toSecsSinceEpoch(), 0};
    // utimensat takes two times, the last access and the last change; both are set to the same
    // moment.
    const timespec times[2] = {at, at};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  }
  // Built with the default locale's formats, as the test has to pass whatever the machine's
  // language is.
  const QString when = QLocale().toString(kept.date(), QLocale::LongFormat) + " at " +
                       QLocale().toString(kept.time(), QLocale::ShortFormat);

  QPointer<Document> document;
  QWidget* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(reopenRecovered(package, document, window));
  EXPECT_TRUE(labelTexts(*window).contains("“Untitled 3” was recovered"))
      << labelTexts(*window).join(" | ").toStdString();
  EXPECT_TRUE(
      labelTexts(*window).contains("Zoetra kept this project from an earlier run, as it was on " + when +
                                   ". Save it to keep it where you choose; until then it opens again at "
                                   "each launch."));
  QCoreApplication::processEvents();
  testkit::grab(*window).save(testkit::artefactPath("recovered-project.png"));
  GButton* ok = buttonTitled(*window, QStringLiteral("OK"));
  ASSERT_TRUE(ok);
  DocumentWindowKit::click(*ok);
  // The recovery notice has to be gone before the window is closed, or its button and texts would
  // mix with those of the question.
  ASSERT_TRUE(waitFor([&] { return !buttonTitled(*window, QStringLiteral("OK")); }));

  // The question has to speak of the recovered project and repeat the time it was kept at.
  window->close();
  ASSERT_TRUE(buttonTitled(*window, QStringLiteral("Delete"))) << "the close question shows in the window";
  EXPECT_TRUE(labelTexts(*window).contains("Do you want to keep the recovered project “Untitled 3”?"))
      << labelTexts(*window).join(" | ").toStdString();
  EXPECT_TRUE(labelTexts(*window).contains("Zoetra recovered it as it was on " + when +
                                           ". You can save it, or delete it now."));
  testkit::grab(*window).save(testkit::artefactPath("recovered-project-close.png"));
  // Answered with Cancel: the question was only to be read, and the document must still be there
  // afterwards.
  DocumentWindowKit::click(*buttonTitled(*window, QStringLiteral("Cancel")));
  QCoreApplication::processEvents();
  EXPECT_TRUE(document);
  document->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Edits an earlier run could not autosave into the package the person saved them in were kept in a
// recovery package: they reopen naming that package, which was left as it was, and which of the two
// is newer.
TEST(DocumentWindowClosing, KeptEditsNameThePackageTheyCameFromAndWhichIsNewer) {
  installDocumentWindows();
  const QDateTime kept(QDate(2026, 12, 14), QTime(9, 41));
  // Words a moment as the messages do, with the default locale's long date and short time.
  const auto when = [](const QDateTime& at) {
    return QLocale().toString(at.date(), QLocale::LongFormat) + " at " +
           QLocale().toString(at.time(), QLocale::ShortFormat);
  };
  // Sets the time of a package folder and of everything in it.
  const auto writtenAt = [](const QString& package, const QDateTime& at) {
    // Stamps the files directly inside the package and then the folder itself, all with the one
    // time.
    const timespec time{at.toSecsSinceEpoch(), 0};
    const timespec times[2] = {time, time};
    QStringList paths;
    for (const QString& name : QDir(package).entryList(QDir::Files)) paths << package + "/" + name;
    paths << package;
    for (const QString& path : paths)
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  };
  // The three things that can have become of the person's own package since the edits were kept.
  struct Case {
    const char* name;
    std::optional<QDateTime> saved;  // when the person's package was last written; none: it is gone
    QString says;                    // what follows its name
  };
  // The edits were kept at 9:41. The older package was saved 7200 seconds before that, at 7:41,
  // and the newer one 3 × 3600 seconds after it, at 12:41 on the same day.
  const Case cases[] = {
      {"older", kept.addSecs(-7200),
       "is older, as last saved on " + when(kept.addSecs(-7200)) + ", and was left as it was"},
      {"saved since", kept.addSecs(3 * 3600),
       "was saved since, on " + when(kept.addSecs(3 * 3600)) + ": that file is newer than this one"},
      {"gone", std::nullopt, "can't be found now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    // The person's package lies beside the recovery folder, not in it, and both packages have the
    // same name, so only the full path tells them apart.
    const QString theirs = folder.filePath("Trip.zoetra");
    const QString place = folder.filePath("Recovery");
    const QString package = place + "/Trip.zoetra";
    // One JSON text is written into both packages and compared at the end to show that the
    // person's copy was not touched.
    const QByteArray json = QByteArray::fromStdString(projectWithAPicture(folder.path(), true).dump());
    for (const QString& path : {package, theirs}) {
      // For the "gone" case the person's package is never made, yet the recovery package names it
      // all the same.
      if (path == theirs && !c.saved) continue;
      ASSERT_TRUE(QDir().mkpath(path));
      QFile project(path + "/project.json");
      ASSERT_TRUE(project.open(QIODevice::WriteOnly));
      project.write(json);
    }
    {
      // Holds the path of the package the edits came from, in the file system's own encoding,
      // since it is a path and not text for reading.
      QFile keptFrom(package + "/kept-from");
      ASSERT_TRUE(keptFrom.open(QIODevice::WriteOnly));
      keptFrom.write(QFile::encodeName(theirs));
    }
    // The times are set after everything has been written, kept-from included, because each write
    // would renew them.
    ASSERT_NO_FATAL_FAILURE(writtenAt(package, kept));
    if (c.saved) ASSERT_NO_FATAL_FAILURE(writtenAt(theirs, *c.saved));
    // The search covers the recovery folder alone, so it finds the kept package and not the
    // person's own.
    ASSERT_EQ(RecoveryPackages({place}).takeLeftOver(), QList<QUrl>{QUrl::fromLocalFile(package)});

    QPointer<Document> document;
    QWidget* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(reopenRecovered(package, document, window));
    // The whole sentence is put together from the time kept, the person's path and the case's
    // ending, so a wrong order of old and new shows as a different text.
    const QString message =
        "Zoetra kept this project from an earlier run, as it was on " + when(kept) +
        ". Its changes couldn't be saved in \u201c" + theirs + "\u201d, which " + c.says +
        ". Save it to keep it where you choose; until then it opens again at each launch.";
    EXPECT_TRUE(labelTexts(*window).contains(message)) << labelTexts(*window).join(" | ").toStdString();
    // There is nothing to read back when the package was never made.
    if (c.saved) {
      QFile project(theirs + "/project.json");
      ASSERT_TRUE(project.open(QIODevice::ReadOnly));
      EXPECT_EQ(project.readAll(), json) << "the person's package is left as it was";
    }
    GButton* ok = buttonTitled(*window, QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    DocumentWindowKit::click(*ok);
    // Each pass closes its document and lets it be deleted before its package is discarded, so
    // that the next pass starts without either.
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RecoveryPackages::discard(QUrl::fromLocalFile(package));
  }
}

// A project made in this run is new, even once its autosave has kept it in a recovery package of
// its own: it opened without a word of recovery, and its close question asks about the new document.
TEST(DocumentWindowClosing, ANewProjectKeptByItsAutosaveIsAskedAboutAsNew) {
  installDocumentWindows();
  QTemporaryDir folder;
  DocumentController& controller = DocumentController::shared();
  // Autosaves of documents that have no file go into this temporary folder for the length of the
  // test.
  controller.recoveryPlaces = RecoveryPackages(QStringList{folder.path()});
  // The controller is shared by the process, so the place is taken back even when an ASSERT ends
  // the test early.
  const auto restore = qScopeGuard([&controller] { controller.recoveryPlaces.reset(); });
  QPointer<Document> document = controller.makeUntitledDocument();
  ASSERT_TRUE(document);
  controller.addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
  auto* project = qobject_cast<ZoetraProjectDocument*>(document.data());
  ASSERT_TRUE(project);
  DocumentWindowSlices& model = testing::sliceOf(project->model());
  // Gives the untitled document a project with a clip whose picture is on disk, so that it gets to
  // the ready phase.
  testing::load(model, QByteArray::fromStdString(projectWithAPicture(folder.path(), true).dump()),
                std::nullopt);
  ASSERT_TRUE(waitFor([&] { return model.phase().kind == DocumentPhase::Kind::ready; }));
  QWidget* window = QWidget::find(model.window()->winId());
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // A change of output settings is a real edit through the model, and the document learns of it by
  // itself.
  testing::setOutput(model, {{"colors", 32}});
  ASSERT_TRUE(waitFor([&] { return document->isEdited(); }));
  bool autosaved = false;
  // The autosave is asked for directly, not waited for, and reports back through the function. A
  // null exception pointer means that it worked.
  document->autosave([&](const std::exception_ptr& error) {
    EXPECT_FALSE(error);
    autosaved = true;
  });
  ASSERT_TRUE(waitFor([&] { return autosaved; }));
  // Having a recovery package and coming from an earlier run are separate facts. Here only the
  // first is true, as nothing called setRecoveredFromEarlierRun, and the question has to go by the
  // second.
  ASSERT_TRUE(document->isRecovered()) << "its package is where the work is kept";

  window->close();
  ASSERT_TRUE(buttonTitled(*window, QStringLiteral("Delete"))) << "the close question shows in the window";
  // Taken from the document and not written out, since the name of an untitled document is the
  // controller's to choose.
  const QString name = document->displayName();
  EXPECT_TRUE(labelTexts(*window).contains("Do you want to keep the new document “" + name + "”?"))
      << labelTexts(*window).join(" | ").toStdString();
  EXPECT_TRUE(labelTexts(*window).contains("You can save it, or delete it with its changes now."));
  // No visible text may speak of recovery, whatever its exact wording.
  EXPECT_FALSE(labelTexts(*window).join(" ").contains("recovered"));
  DocumentWindowKit::click(*buttonTitled(*window, QStringLiteral("Delete")));
  EXPECT_TRUE(waitFor([&] { return document.isNull(); }));
}

// Autosaving writes every edit into the package; Revert to Saved still goes back to the project
// as it was opened, asking on the document's own window first.
TEST(DocumentWindowRevert, TheMenuItemAsksOnTheWindowAndBringsBackTheOpenedProject) {
  installDocumentWindows();
  QTemporaryDir folder;
  const QString package = folder.filePath("trip.zoetra");
  ASSERT_TRUE(QDir().mkpath(package));
  {
    QFile json(package + "/project.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QByteArray::fromStdString(projectWithAPicture(folder.path(), true).dump()));
  }
  QPointer<Document> opened;
  bool done = false;
  // The result arrives through the callback, perhaps on a later turn, so the test waits for `done`
  // and then looks at what was opened.
  DocumentController::shared().openDocument(QUrl::fromLocalFile(package),
                                            [&](Document* document, bool, std::exception_ptr) {
                                              opened = document;
                                              done = true;
                                            });
  ASSERT_TRUE(waitFor([&] { return done; }));
  QPointer<ZoetraProjectDocument> document = qobject_cast<ZoetraProjectDocument*>(opened.data());
  ASSERT_TRUE(document);
  DocumentWindowSlices& model = testing::sliceOf(document->model());
  ASSERT_TRUE(waitFor([&] { return model.phase().kind == DocumentPhase::Kind::ready; }));
  // Reads the colours the model would save now, and colorsOnDisk reads those in the package. The
  // test has to tell the two apart, because autosaving brings them together and reverting has to
  // change both.
  const auto colors = [&] {
    return nlohmann::json::parse(testing::projectJSONForSaving(model).toStdString())["output"]["colors"];
  };
  const auto colorsOnDisk = [&] {
    QFile json(package + "/project.json");
    EXPECT_TRUE(json.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(json.readAll().toStdString())["output"]["colors"];
  };
  // Remembered before any edit as the value to come back to. It must differ from 20, or the edit
  // below would change nothing that could be seen.
  const nlohmann::json opening = colors();
  ASSERT_NE(opening, 20);
  ShellCommands shell;
  ZoetraCommands commands([&] { return &model; }, &shell);
  // The menu item's state is renewed only by refresh(), which is why each check of it below comes
  // after a call.
  QAction& revertItem = *commands.action(QStringLiteral("file.revert"));
  commands.refresh();
  EXPECT_FALSE(revertItem.isEnabled()) << "nothing changed since it was opened";

  // One edit through the engine, which has to mark the document as changed at once.
  testing::apply(model, {{"op", "output.set"}, {"colors", 20}}, QStringLiteral("Colors"));
  ASSERT_TRUE(document->isEdited());
  // The autosave's delay, then its write.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isEdited() && !document->isWriting(); }, 60'000));
  // The edit is in the package by now, so reverting cannot simply read the file again: it needs
  // the project as it was when it was opened.
  ASSERT_EQ(colorsOnDisk(), 20);
  // Autosaving leaves the edit on the undo stack.
  ASSERT_EQ(document->undoStack().count(), 1);
  commands.refresh();
  EXPECT_TRUE(revertItem.isEnabled()) << "autosaved, the edit still differs from the saved project";

  // Triggering the item only asks; nothing is reverted until the button in the window is clicked.
  revertItem.trigger();
  QWidget* window = QWidget::find(model.window()->winId());
  ASSERT_TRUE(window);
  GButton* revert = buttonTitled(*window, QStringLiteral("Revert"));
  ASSERT_TRUE(revert) << "the question shows on the document window";
  EXPECT_TRUE(buttonTitled(*window, QStringLiteral("Cancel")));
  // Lets the question be laid out before it is pictured and before the button's place is read for
  // the click.
  QCoreApplication::processEvents();
  testkit::grab(*window).save(testkit::artefactPath("revert-question.png"));
  // Through the window, as the pointer reaches it: nothing may lie over the question.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    revert->mapTo(window, revert->rect().center()));
  ASSERT_TRUE(
      waitFor([&] { return model.phase().kind == DocumentPhase::Kind::ready && !document->isWriting(); }));
  // Model, package, undo stack and edited mark all have to be back at the start, since reverting
  // has to reach each of them.
  EXPECT_EQ(colors(), opening);
  EXPECT_EQ(colorsOnDisk(), opening) << "the package holds the opened project again";
  EXPECT_EQ(document->undoStack().count(), 0);
  EXPECT_FALSE(document->isEdited());
  commands.refresh();
  EXPECT_FALSE(revertItem.isEnabled()) << "back at the saved project";
  document->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The mark the desktop's editors put before the name of a document with unsaved changes: a project
// made from a picture has never been saved; a key of the window's menus edits it again; saving
// takes the mark away each time.
TEST(DocumentWindowTitle, UnsavedChangesMarkTheTitleUntilTheDocumentIsSaved) {
  installDocumentWindows();
  QTemporaryDir folder;
  // The picture's name without its ending becomes the title of the new document.
  const QString picture = QDir(folder.path()).filePath("Holiday.png");
  QImage still(40, 30, QImage::Format_RGB32);
  still.fill(Qt::darkCyan);
  ASSERT_TRUE(still.save(picture));
  const QString package = folder.filePath("Saved.zoetra");
  // The save panel is shared by the process, so the function found here is put back at the end.
  const SavePanelFunction panelBefore = sharedSavePanel();
  // Answers the save panel at once with the chosen package, as if the person had picked that name.
  sharedSavePanel() = [&](const SavePanelRequest&) {
    return std::optional<QUrl>(QUrl::fromLocalFile(package));
  };
  ZoetraEventSink::shared().clearDelivered();
  // Counts the saves reported so far; the sink was cleared just above, so the count starts at
  // nothing.
  const auto saves = [] {
    int count = 0;
    for (const ZoetraEvent& event : ZoetraEventSink::shared().delivered())
      count += event.name() == QLatin1String("project.saved");
    return count;
  };

  // A QPointer, because closing deletes the document and the clean-up has to know whether it is
  // still there.
  QPointer<ZoetraProjectDocument> document =
      ZoetraProjectDocument::importing(QUrl::fromLocalFile(picture), DocumentController::shared());
  // A failed step must not leave the window showing: later windows would cascade from it.
  const auto cleanUp = qScopeGuard([&] {
    sharedSavePanel() = panelBefore;
    if (document) document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  });
  DocumentController::shared().addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
  DocumentWindowSlices& model = testing::sliceOf(document->model());
  ASSERT_TRUE(waitFor([&] { return model.phase().kind == DocumentPhase::Kind::ready; }));
  QWidget* window = QWidget::find(model.window()->winId());
  ASSERT_TRUE(window);
  // The keys below are shortcuts of the window, and Qt runs those only in the active window.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 120'000));
  // The star stands before the name from the start: the document was made from a picture and has
  // no package yet.
  EXPECT_EQ(model.window()->title(), "*Holiday");
  // The mark is the window manager's alone: a screen reader says the name.
  const auto spokenName = [window] {
    return QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name);
  };
  EXPECT_EQ(spokenName(), "Holiday");

  // The first save has no package to write to, so it goes through the save panel and the document
  // takes the name of the file chosen there.
  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  // Waits for the end of the write as well as for the mark, so that the package is complete when
  // it is looked for.
  ASSERT_TRUE(waitFor([&] { return !document->isEdited() && !document->isWriting(); }));
  EXPECT_EQ(model.window()->title(), "Saved");
  EXPECT_EQ(spokenName(), "Saved");
  EXPECT_TRUE(QFile::exists(package + "/project.json"));

  QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);  // Add Text
  ASSERT_TRUE(waitFor([&] { return document->isEdited(); }));
  EXPECT_EQ(model.window()->title(), "*Saved");
  // The second save knows its package, and the title has to lose its star again while the name
  // stays.
  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !document->isEdited() && !document->isWriting(); }));
  EXPECT_EQ(model.window()->title(), "Saved");
  EXPECT_EQ(saves(), 2) << "the person's saves took the mark away, not an autosave";
}

TEST(DocumentWindowRegions, TheExportSheetCoversTheWindowWhileTheModelAsksForIt) {
  // The window's own regions are used, since the export sheet is part of what is tested.
  DocumentWindowKit window(DocumentWindowRegions::shared());
  window.show();
  testing::open(*window.model, testing::adjustmentProject(5), &window.document);
  window.model->exportOperations().setExportSheetVisible(true);
  // The sheet appears in answer to the model and may do so on a later turn.
  ASSERT_TRUE(waitFor([&] { return window.view->findChild<ExportSheet*>() != nullptr; }));
  ExportSheet& sheet = *window.view->findChild<ExportSheet*>();
  // The centres are compared in the window's coordinates: the sheet has to stand exactly in the
  // middle.
  EXPECT_EQ(sheet.mapTo(window.view.get(), sheet.rect().center()), window.view->rect().center());
  GDialogHost* host = GDialogHost::nearest(*window.view);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->layer(), nullptr);
  EXPECT_EQ(host->layer()->geometry(), window.view->rect()) << "its backdrop takes every click";

  // Cancelling clears the model's request at once, and the sheet itself may take a little longer
  // to go.
  DocumentWindowKit::click(sheet.cancelButton());
  EXPECT_FALSE(window.model->exportJobs().exportSheetVisible());
  EXPECT_TRUE(waitFor([&] { return window.view->findChild<ExportSheet*>() == nullptr; }));
}

TEST(DocumentWindowErrors, APresentedErrorBecomesANotice) {
  installDocumentWindows();
  // Notices are shared by the process, so the test counts from what is already waiting.
  const qsizetype before = GNotice::shared().pending().size();
  // The text of the exception becomes the title of the notice, word for word.
  presentError(std::make_exception_ptr(std::runtime_error("The project could not be read.")));
  ASSERT_EQ(GNotice::shared().pending().size(), before + 1);
  EXPECT_EQ(GNotice::shared().pending().back().title, QStringLiteral("The project could not be read."));
  // With no window on screen to show it, the start window comes up and does.
  EXPECT_TRUE(ZoetraSplash::isStartShowing());
  EXPECT_TRUE(waitFor([] { return GNotice::shownSomewhere(); }));
  // Both the notice and the start window would outlast this test and turn up in later ones, so
  // each is taken away here.
  GNotice::shared().dismiss(GNotice::shared().pending().back().id);
  ZoetraSplash::resetForTests();
}

// Projects that cannot be read (a 0-byte file, a package with an empty project file), handed to a
// process that shows a project window: each fails in a project window of its own that says so, none
// waiting behind another, and the window already there carries no notice about them.
TEST(DocumentWindowErrors, AProjectThatFailsBesideAnotherWindowFailsInAWindowOfItsOwn) {
  QTemporaryDir folder;
  const QString empty = folder.filePath("empty.zoetra");
  const QString blank = folder.filePath("blank.zoetra");
  ASSERT_TRUE(QDir().mkpath(blank));
  // Opening a file for writing and closing it again leaves it with no bytes. One is a plain file
  // in place of a package, the other the project file inside a real package folder.
  for (const QString& file : {empty, blank + "/project.json"}) {
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  }
  installDocumentWindows();
  // An ordinary untitled document whose window is already showing when the two broken projects
  // arrive.
  QPointer<Document> coffee = DocumentController::shared().makeUntitledDocument();
  DocumentController::shared().addDocument(coffee);
  coffee->makeWindowControllers();
  coffee->showWindows();
  // Taken before the failures: the clean-up dismisses only what came later, and the last check
  // wants this number unchanged.
  const qsizetype notices = GNotice::shared().pending().size();
  // Closes every document the controller still holds, the failed ones included, and waits until
  // the first is really gone, so no window is left for later tests.
  const auto cleanUp = qScopeGuard([&] {
    while (GNotice::shared().pending().size() > notices)
      GNotice::shared().dismiss(GNotice::shared().pending().last().id);
    for (Document* document : DocumentController::shared().documents()) document->close();
    EXPECT_TRUE(waitFor([&] { return coffee.isNull(); }));
  });

  // Both are opened in a row, without waiting for the first to fail.
  for (const QString& file : {empty, blank}) DocumentRouter::shared().open(QUrl::fromLocalFile(file));
  // Asks the registry afresh on each call, as the windows appear and fail on later turns.
  const auto failed = [] {
    std::vector<DocumentWindowModel*> models;
    for (DocumentWindowModel* model : WindowRegistry::shared().all())
      if (model->phase().kind == DocumentPhase::Kind::failed) models.push_back(model);
    return models;
  };
  ASSERT_TRUE(waitFor([&] { return failed().size() == 2; })) << failed().size() << " failed windows";
  QStringList said;
  // Every failed model must have a visible window of its own, and its message is kept for the
  // check of the names.
  for (DocumentWindowModel* model : failed()) {
    said << model->phase().text;
    const QWidget* window = QWidget::find(testing::sliceOf(*model).window()->winId());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
  }
  // The two may fail in either order, so the messages are sorted: the one about blank.zoetra then
  // stands before the one about empty.zoetra.
  said.sort();
  EXPECT_TRUE(said[0].contains("blank.zoetra")) << said.join(" | ").toStdString();
  EXPECT_TRUE(said[1].contains("empty.zoetra")) << said.join(" | ").toStdString();
  EXPECT_EQ(GNotice::shared().pending().size(), notices) << "a notice about them waits as well";
}

// A notice already waiting when a window is made (the launch's, about recovered projects) shows
// in it once, and one OK takes it away.
TEST(DocumentWindowErrors, ANoticeWaitingForTheWindowShowsOnceAndOneOKClosesIt) {
  // Posted before the window exists, so the window has to find it waiting when it is made.
  GNotice::shared().post(QStringLiteral("More recovered projects are waiting"), QStringLiteral("Later."));
  DocumentWindowKit window(DocumentWindowRegions::shared());
  window.show();
  // Collects the OK buttons a person could press now, and so counts the copies of the notice on
  // screen. A layer that is hidden or disabled does not count.
  const auto shown = [&] {
    QList<GButton*> found;
    for (GDialogLayer* layer : window.view->findChildren<GDialogLayer*>()) {
      if (!layer->isVisible() || !layer->isEnabled()) continue;
      for (GButton* button : layer->findChildren<GButton*>())
        if (button->title() == QStringLiteral("OK") && button->isVisible()) found << button;
    }
    return found;
  };
  // The notice may take a few turns to show. Once it does, there must be a single copy of it.
  ASSERT_TRUE(waitFor([&] { return !shown().isEmpty(); }));
  ASSERT_EQ(shown().size(), 1) << "the notice shows more than once";
  DocumentWindowKit::click(*shown().first());
  // A second copy under the first would still have its button here after the one click.
  EXPECT_TRUE(waitFor([&] { return shown().isEmpty(); })) << "a copy of the notice stays";
  EXPECT_TRUE(GNotice::shared().pending().isEmpty());
}

TEST(DocumentWindowFrame, ASavedFrameCountsOnlyAsFourNumbersOnAScreen) {
  QTemporaryDir folder;
  DefaultsStore defaults(folder.filePath("d.json"));
  // The first row is the only one that counts. The others have too few numbers, too many, a text
  // among them, a text in place of the list, a place off the screen, and no width.
  const std::pair<nlohmann::json, bool> cases[] = {
      {{100, 80, 1200, 700}, true},     {{100, 80, 1200}, false},
      {{100, 80, 1200, 700, 5}, false}, {{100, "80", 1200, 700}, false},
      {"100 80 1200 700", false},       {{5000, 4000, 1200, 700}, false},  // off every screen
      {{100, 80, 0, 700}, false},
  };
  // The same store is written over for each row, so each check reads only its own value.
  for (const auto& [value, kept] : cases) {
    defaults.setValue(QLatin1String(DocumentWindow::frameKey), value);
    EXPECT_EQ(DocumentWindow::savedFrame(defaults).has_value(), kept) << value.dump();
  }
}

TEST(DocumentWindowFrame, ASavedFrameTooNarrowForADocumentComesBackAtTheDefaultSizeCentred) {
  QTemporaryDir folder;
  auto defaults = std::make_shared<DefaultsStore>(folder.filePath("d.json"));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The frame expected when the saved one is given up: the default content size around the middle
  // of the free screen area.
  QRect centred({0, 0}, ZoetraProjectDocument::contentSize);
  centred.moveCenter(screen.center());
  // The limit lies between 959 and 960: a width of 959 loses the whole frame, its position
  // included, while 960 is kept as saved. A low height loses nothing else, and 500 becomes 620.
  const std::pair<nlohmann::json, QRect> cases[] = {
      {{100, 80, 900, 700}, centred},
      {{100, 80, 959, 500}, centred},
      {{100, 80, 960, 700}, {100, 80, 960, 700}},
      {{100, 80, 1100, 500}, {100, 80, 1100, 620}},  // only the height is raised to the minimum
  };
  for (const auto& [saved, expected] : cases) {
    defaults->setValue(QLatin1String(DocumentWindow::frameKey), saved);
    // Declared before the window that refers to it, so it is destroyed after it.
    ZoetraProjectDocument document;
    DocumentWindow window(document, defaults, DocumentWindowRegions::standIns());
    EXPECT_EQ(window.geometry(), expected) << saved.dump();
    // The minimum holds for every window, whether its frame was kept or replaced.
    EXPECT_EQ(window.minimumSize(), ZoetraProjectDocument::minimumContentSize) << saved.dump();
  }
}

// Windows made in one go (recovered projects, many files at once) are all placed before any of
// them shows; each still steps down and right from the one made before it, from the saved frame on.
TEST(DocumentWindowFrame, WindowsMadeTogetherCascadeFromTheOneMadeBefore) {
  QTemporaryDir folder;
  auto defaults = std::make_shared<DefaultsStore>(folder.filePath("d.json"));
  // The corner at 100, 80 is where the first window has to stand, and the steps are counted from
  // it.
  defaults->setValue(QLatin1String(DocumentWindow::frameKey), nlohmann::json::array({100, 80, 1100, 700}));
  constexpr int count = 4;
  // The windows refer to their documents, so the documents are declared first and outlive them.
  std::vector<std::unique_ptr<ZoetraProjectDocument>> documents;
  std::vector<std::unique_ptr<DocumentWindow>> windows;
  for (int i = 0; i < count; ++i) {
    documents.push_back(std::make_unique<ZoetraProjectDocument>());
    windows.push_back(
        std::make_unique<DocumentWindow>(*documents.back(), defaults, DocumentWindowRegions::standIns()));
  }
  // Shown only now, when all four have their places: a cascade that looked for windows already on
  // screen would have put them all on the saved corner.
  for (const auto& window : windows) window->show();
  for (int i = 0; i < count; ++i) {
    // Window 0 stands on the saved corner itself, and window 3 is three steps down and right of
    // it.
    const int step = DocumentWindow::cascadeStep * i;
    EXPECT_EQ(windows[i]->pos(), QPoint(100 + step, 80 + step)) << "window " << i;
  }
  // One hidden is no longer there to step from: the next goes back to the saved frame.
  windows.back()->hide();
  // Three windows are still showing, yet the new one starts from the saved frame again: only the
  // window made last is stepped from.
  DocumentWindow next(*documents.front(), defaults, DocumentWindowRegions::standIns());
  EXPECT_EQ(next.pos(), QPoint(100, 80));
}

// A top-level window with a header strip, of a given type.
std::unique_ptr<QWidget> stripped(Qt::WindowFlags flags, QSize size) {
  // The strip is made a child of the window, which deletes it. Without a strip the configurator
  // leaves a window alone, as the end of the next test shows.
  auto window = std::make_unique<QWidget>(nullptr, flags);
  new ZoetraHeaderStrip(window.get());
  window->resize(size);
  return window;
}

TEST(WindowConfigurator, ConfiguresOnceResizesNarrowDocumentsAndLeavesDialogsAlone) {
  using ZoetraWindowConfigurator::Kind;
  // 900 is too narrow for a document, so the window is set to 1280 × 800 and put in the middle of
  // its screen.
  auto narrow = stripped(Qt::Window, {900, 700});
  ZoetraWindowConfigurator::configure(*narrow, Kind::document);
  EXPECT_EQ(narrow->size(), QSize(1280, 800));
  const QRect screen = narrow->screen()->availableGeometry();
  EXPECT_EQ(narrow->frameGeometry().center(), screen.center());
  EXPECT_EQ(narrow->findChildren<ZoetraTitlebarWordmarkView*>().size(), 1);
  // Made narrow again on purpose: a second call has to leave the size alone and must not add a
  // second wordmark.
  narrow->resize(700, 700);
  ZoetraWindowConfigurator::configure(*narrow, Kind::document);
  EXPECT_EQ(narrow->size(), QSize(700, 700)) << "a configured window is not set up again";
  EXPECT_EQ(narrow->findChildren<ZoetraTitlebarWordmarkView*>().size(), 1);

  // 960 is just wide enough, so the size is kept.
  auto wide = stripped(Qt::Window, {960, 700});
  ZoetraWindowConfigurator::configure(*wide, Kind::document);
  EXPECT_EQ(wide->size(), QSize(960, 700));

  // The width rule is for documents; a settings window of 600 keeps its size and still gets the
  // titlebar background.
  auto settings = stripped(Qt::Window, {600, 400});
  ZoetraWindowConfigurator::configure(*settings, Kind::settings);
  EXPECT_EQ(settings->size(), QSize(600, 400));
  EXPECT_EQ(settings->findChildren<ZoetraTitlebarBackgroundView*>().size(), 1);

  // Each of these has a strip and is too narrow for a document, so only its window type can be
  // what keeps it from being set up.
  for (const Qt::WindowFlags flags : {Qt::WindowFlags(Qt::Dialog), Qt::WindowFlags(Qt::Tool),
                                      Qt::WindowFlags(Qt::Window | Qt::FramelessWindowHint)}) {
    auto other = stripped(flags, {500, 400});
    ZoetraWindowConfigurator::configure(*other, Kind::document);
    EXPECT_FALSE(ZoetraWindowConfigurator::isConfigured(*other));
    EXPECT_EQ(other->size(), QSize(500, 400));
    EXPECT_TRUE(other->findChildren<ZoetraTitlebarWordmarkView*>().isEmpty());
  }
  // An ordinary window without a header strip, the other reason for leaving one alone.
  QWidget bare;
  bare.resize(500, 400);
  ZoetraWindowConfigurator::configure(bare, Kind::document);
  EXPECT_FALSE(ZoetraWindowConfigurator::isConfigured(bare)) << "no strip, nothing to set up";
}

// The widget under `root` that a reader hears say `words`, as its name or its description; null
// when none does. The phase screens draw their words themselves, and tell them this way.
QWidget* sayingIn(QAccessibleInterface* root, const QString& words) {
  // Searches depth first, an element before its children, and returns the first match. A match
  // whose object is no widget gives null, just as no match does.
  if (!root) return nullptr;
  if (root->text(QAccessible::Name) == words || root->text(QAccessible::Description) == words)
    return qobject_cast<QWidget*>(root->object());
  // The children are searched in order, and the first branch that yields a widget ends the search.
  for (int i = 0; i < root->childCount(); ++i)
    if (QWidget* found = sayingIn(root->child(i), words)) return found;
  return nullptr;
}

// Each phase screen in both themes: the screen of its phase inside the window, each of its words
// told and drawn where they are told.
TEST(DocumentWindowPictures, LoadingFailedMissingAndReady) {
  using Screen = DocumentWindowLayout::PhaseScreen;
  // A new window for each theme, which then goes through all four screens in turn.
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    DocumentWindowKit window;
    window.show();
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    // Does more than its name says: it takes and keeps the picture, then checks the screen's kind,
    // its place in the window and each of the given words. A failed ASSERT in here leaves only
    // this call, so the next screen is still tried.
    const auto save = [&](const char* name, Screen screen, const QStringList& words) {
      // The phase was changed just before, so the new screen gets a turn to be laid out and drawn.
      QCoreApplication::processEvents();
      DocumentWindowView& view = *window.view;
      const QImage picture = testkit::grab(view);
      EXPECT_EQ(picture.size(), QSize(1280, 800));
      picture.save(testkit::artefactPath(QString::fromLatin1(name) + suffix));
      SCOPED_TRACE(name);
      EXPECT_EQ(view.phaseScreenKind(), screen);
      ASSERT_NE(view.phaseScreen(), nullptr);
      EXPECT_TRUE(view.rect().contains(testkit::areaIn(*view.phaseScreen(), view)));
      for (const QString& said : words) {
        // Each text has to be told by a widget that can be seen, and the picture has to show
        // writing in that widget's area, so words told but not drawn fail as well.
        const QWidget* teller = sayingIn(QAccessible::queryAccessibleInterface(view.phaseScreen()), said);
        ASSERT_NE(teller, nullptr) << "nothing on the screen says " << said.toStdString();
        EXPECT_TRUE(teller->isVisibleTo(&view)) << said.toStdString();
        EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*teller, view))) << said.toStdString();
      }
    };
    // The inspector stays open through all the phases, so every screen has to fit beside it.
    window.model->panels().showInspector(true);
    testing::setPhase(*window.model, DocumentPhase::loading(QStringLiteral("holiday.mov")));
    save("window-loading", Screen::loading, {QStringLiteral("Opening holiday.mov\u2026")});
    testing::setPhase(*window.model,
                      DocumentPhase::failed(QStringLiteral("The file could not be read as a movie.")));
    save("window-failed", Screen::failed,
         {QStringLiteral("Couldn't open that"), QStringLiteral("The file could not be read as a movie."),
          QStringLiteral("Open Another\u2026")});
    // The path is given in full, and the words expected below have the home folder shortened to
    // "~".
    testing::setPhase(*window.model, DocumentPhase::missingMedia(QStringLiteral("holiday.mov"),
                                                                 QDir::homePath() + "/Movies/holiday.mov"));
    save("window-missing", Screen::missingMedia,
         {QStringLiteral("\u201choliday.mov\u201d is missing"),
          QStringLiteral("It was last at ~/Movies/holiday.mov. Locate it to keep working; your settings and "
                         "frame edits are safe."),
          QStringLiteral("Locate\u2026")});
    // Asked for just before the project opens, since the bin shows only in a ready window.
    window.model->panels().showMediaBin(true);
    testing::open(*window.model, testing::adjustmentProject(5), &window.document);
    // A picture drawn on the spot takes the place of a rendered frame. Its red rises with x, up to
    // 239 at the right edge.
    QImage still(480, 270, QImage::Format_RGB32);
    for (int y = 0; y < still.height(); ++y)
      for (int x = 0; x < still.width(); ++x) still.setPixel(x, y, qRgb(x / 2, y, 160));
    testing::setEvidenceCanvas(*window.model, still);
    // The canvas screen is given no words to look for, so here the call checks only its kind and
    // its place.
    save("window-ready", Screen::canvas, {});
    // Ready, the panels asked for stand beside the canvas inside the window.
    for (QWidget* panel : {window.view->mediaBin(), window.view->inspector()}) {
      // Stops the call to isVisibleTo on a panel that was never made.
      ASSERT_NE(panel, nullptr);
      EXPECT_TRUE(panel->isVisibleTo(window.view.get()));
      EXPECT_TRUE(window.view->rect().contains(testkit::areaIn(*panel, *window.view)));
    }
  }
}

}  // namespace
}  // namespace zoetra
