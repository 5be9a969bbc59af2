// Tests of the application object and its delegate: the data move first, the launch sequence and
// its notice, the start window's one opening, files opened in order, and quitting.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "App/Document/DocumentController.h"
#include "App/Document/DocumentRouter.h"
#include "App/Document/RecoveryPackages.h"
#include "App/Document/WindowRegistry.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "Base/ZoetraPaths.h"
#include "DesignSystem/Components/GButton.h"
#include "Document/DocumentSliceKit.h"
#include "LastWindowQuit.h"
#include "Views/DocumentWindow.h"
#include "ZoetraApp.h"

namespace zoetra {
namespace {

// Runs the event loop until `done` holds. The bound only turns a hang (a quit that asks again
// instead of ending) into a failure that says so.
template <class Predicate>
[[nodiscard]] ::testing::AssertionResult waitUntil(Predicate done) {
  const QDeadlineTimer bound(60000);
  while (!done()) {
    if (bound.hasExpired()) return ::testing::AssertionFailure() << "still waiting after a minute";
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 20);
  }
  return ::testing::AssertionSuccess();
}

// Launch services that record their calls by name, in order.
struct Recorder {
  std::vector<std::string> calls;
  LaunchServices services;
  std::function<void()> heldSessionDone;  // a session step that answers only when the test says

  explicit Recorder(bool sessionAnswers = true) {
    auto note = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    services.showSplashIfEnabled = note("splash");
    services.registerBundledFonts = note("fonts");
    services.observeSystemAppearance = note("appearance");
    services.observeAccessibilityDisplay = note("accessibility");
    services.configureScrollers = note("scrollers");
    services.installHarnessIfRequested = note("harness");
    services.startReporting = [this](const QDateTime&) { calls.push_back("reporting"); };
    services.postNotice = [this](const QString& title, const QString& message) {
      calls.push_back(("notice " + title + "|" + message).toStdString());
    };
    services.afterSplash = [this](std::function<void()> step) {
      calls.push_back("after splash");
      step();
    };
    services.showOnboarding = note("onboarding");
    services.showStart = note("start");
    services.persistUpdateObservations = [this](std::function<void()> done) {
      calls.push_back("update");
      done();
    };
    services.stopSession = [this, sessionAnswers](std::function<void()> done) {
      calls.push_back("session");
      if (sessionAnswers) {
        done();
      } else {
        heldSessionDone = done;
      }
    };
  }
};

struct Shell {
  Recorder recorder;
  WindowRegistry registry;
  DocumentController controller;
  DocumentRouter router;
  std::unique_ptr<ZoetraApplicationDelegate> delegate;

  explicit Shell(Environment environment = {}, bool sessionAnswers = true) : recorder(sessionAnswers) {
    controller.services = [this] {
      DocumentServices services;
      services.registry = &registry;
      services.noteRecent = [](const QUrl&) {};
      return services;
    };
    controller.recentNotes = [](const QUrl&) {};
    router.controller = &controller;
    router.registry = &registry;
    delegate = std::make_unique<ZoetraApplicationDelegate>(std::move(environment), &recorder.services,
                                                           &controller, &router);
    delegate->exit = [this](int code) { recorder.calls.push_back("exit " + std::to_string(code)); };
  }
};

TEST(ShellLaunch, TheDataMoveRunsBeforeAnythingTouchesTheCaches) {
  const QString caches = ZoetraPaths::layout().caches;
  bool cachesExistedAtMove = true;
  ZoetraApp app(Environment{}, [&](const Environment&) {
    cachesExistedAtMove = QFileInfo::exists(caches);
    return ZoetraDataMove::Outcome{{}, {"old → new: denied", "older → newer: busy"}};
  });
  EXPECT_FALSE(cachesExistedAtMove);
  ASSERT_TRUE(ZoetraApp::urlCache().has_value());
  EXPECT_EQ(ZoetraApp::urlCache()->memoryBytes, 4'194'304);
  EXPECT_EQ(ZoetraApp::urlCache()->diskBytes, 33'554'432);
  EXPECT_EQ(ZoetraApp::urlCache()->folder, QDir(caches).filePath("URLCache"));
  EXPECT_TRUE(QFileInfo(ZoetraApp::urlCache()->folder).isDir());
  EXPECT_EQ(ZoetraApplicationDelegate::dataMove().failures.size(), 2);
  ZoetraApplicationDelegate::dataMove() = {};
}

TEST(ShellLaunch, LaunchStepsInOrderWithOneNoticeForFailedMoves) {
  struct Case {
    QStringList failures;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> before = {"fonts",     "appearance", "accessibility",
                                           "scrollers", "harness",    "reporting"};
  std::vector<std::string> withNotice = before;
  withNotice.push_back(
      "notice Zoetra couldn't move its data to the new folder|a → b: denied\n\nc → d: busy\n\nYour files are "
      "still "
      "in their old folders.");
  withNotice.push_back("after splash");
  std::vector<std::string> without = before;
  without.push_back("after splash");
  for (const Case& c : {Case{{"a → b: denied", "c → d: busy"}, withNotice}, Case{{}, without}}) {
    ZoetraApplicationDelegate::dataMove().failures = c.failures;
    Shell shell;
    shell.delegate->willFinishLaunching();
    shell.delegate->didFinishLaunching();
    std::vector<std::string> expected = c.calls;
    expected.insert(expected.begin(), "splash");
    EXPECT_EQ(shell.recorder.calls, expected);
    // The start window and the welcome tour come on the next turn.
    ASSERT_TRUE(waitUntil([&] { return shell.delegate->openedStart(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(shell.recorder.calls.begin(), shell.recorder.calls.end(), "start"), 1);
  }
  ZoetraApplicationDelegate::dataMove() = {};
}

TEST(ShellLaunch, TheStartWindowOpensAtMostOnce) {
  {
    Shell shell;
    shell.delegate->openStartIfNone();
    shell.delegate->openStartIfNone();
    EXPECT_EQ(shell.recorder.calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(shell.delegate->openedStart());
  }
  {
    Shell shell(Environment{{"ZOETRA_OPEN", "/tmp/x.mov"}});
    shell.delegate->openStartIfNone();
    EXPECT_TRUE(shell.recorder.calls.empty());
    EXPECT_FALSE(shell.delegate->openedStart());
  }
  {
    Shell shell;
    shell.controller.addDocument(new ZoetraProjectDocument(shell.controller.services()));
    shell.delegate->openStartIfNone();
    EXPECT_TRUE(shell.recorder.calls.empty());
    EXPECT_FALSE(shell.delegate->openedStart());
  }
  {
    Shell shell(Environment{{"ZOETRA_MEASURE", ""}});
    shell.delegate->openStartIfNone();
    EXPECT_TRUE(shell.recorder.calls.empty());
    EXPECT_EQ(shell.controller.documents().size(), 1u);
    EXPECT_TRUE(shell.delegate->openedStart());
  }
}

TEST(ShellLaunch, ReopenWithNothingShownShowsTheStartWindow) {
  Shell shell;
  EXPECT_TRUE(shell.delegate->reopen(true));
  shell.controller.addDocument(new ZoetraProjectDocument(shell.controller.services()));
  EXPECT_TRUE(shell.delegate->reopen(false));  // a minimised document window
  EXPECT_TRUE(shell.recorder.calls.empty());
  shell.controller.documents().front()->close();
  EXPECT_TRUE(shell.delegate->reopen(false));
  EXPECT_EQ(shell.recorder.calls, std::vector<std::string>{"start"});
}

TEST(ShellLaunch, FilesOpenInTheOrderGiven) {
  Shell shell;
  QTemporaryDir folder;
  QList<QUrl> files;
  for (const char* name : {"first.png", "second.png", "third.png"}) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(folder.filePath(name));
    files << QUrl::fromLocalFile(folder.filePath(name));
  }
  shell.delegate->openFiles(files);
  ASSERT_EQ(shell.controller.documents().size(), 3u);
  std::vector<QString> opened;
  for (Document* document : shell.controller.documents()) {
    auto* project = qobject_cast<ZoetraProjectDocument*>(document);
    ASSERT_TRUE(waitUntil(
        [&] { return testing::sliceOf(project->model()).phase().kind != DocumentPhase::Kind::loading; }));
    opened.push_back(document->displayName());
  }
  EXPECT_EQ(opened, (std::vector<QString>{"first", "second", "third"}));
}

TEST(ShellQuit, UnsavedDocumentsAreReviewedFirstThenBothStepsInOrder) {
  Shell shell;
  auto* document = new ZoetraProjectDocument(shell.controller.services());
  shell.controller.addDocument(document);
  document->updateChangeCount(Document::Change::done);  // edited, untitled
  std::vector<DocumentController::CloseChoice> answers{DocumentController::CloseChoice::cancel,
                                                       DocumentController::CloseChoice::discard};
  std::size_t asked = 0;
  shell.controller.confirmClose = [&](Document&, std::function<void(DocumentController::CloseChoice)> reply) {
    shell.recorder.calls.push_back("review");
    reply(answers[asked++]);
  };

  shell.delegate->requestQuit();
  EXPECT_EQ(shell.recorder.calls, std::vector<std::string>{"review"});
  shell.delegate->requestQuit();
  EXPECT_EQ(shell.recorder.calls,
            (std::vector<std::string>{"review", "review", "update", "session", "exit 0"}));
}

TEST(ShellQuit, ASessionStepThatNeverAnswersEndsAtTheBound) {
  Shell shell(Environment{}, false);
  shell.delegate->sessionStepsBound = std::chrono::milliseconds(30);
  shell.delegate->requestQuit();
  EXPECT_EQ(shell.recorder.calls, (std::vector<std::string>{"update", "session"}));
  ASSERT_TRUE(waitUntil([&] { return shell.recorder.calls.size() == 3; }));
  EXPECT_EQ(shell.recorder.calls.back(), "exit 0");
  // A late answer changes nothing.
  shell.recorder.heldSessionDone();
  EXPECT_EQ(shell.recorder.calls.size(), 3u);
}

TEST(ShellLaunch, QtsOwnQuitAfterTheLastWindowIsOff) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ZoetraApp::configure(*application);
  EXPECT_FALSE(application->quitOnLastWindowClosed()) << "it would quit under a recording";
}

TEST(ShellLastWindow, TheProcessQuitsWhenItsLastWindowIsGoneAndNothingHoldsIt) {
  bool busy = false;
  int quits = 0;
  LastWindowQuit watch([&] { return busy; }, [&] { ++quits; });
  const auto settle = [] {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  };
  watch.recheck();
  settle();
  EXPECT_EQ(quits, 0) << "no window has shown yet: the launch is still under way";

  QWidget one;
  QWidget two;
  one.show();
  two.show();
  one.close();
  settle();
  EXPECT_EQ(quits, 0) << "another window is open";

  busy = true;  // a recording
  two.close();
  settle();
  EXPECT_EQ(quits, 0) << "the recording holds the process";
  busy = false;
  watch.recheck();
  settle();
  EXPECT_EQ(quits, 1);
}

TEST(ShellLaunch, ALaterLaunchOpensItsFilesOrBringsTheStartWindow) {
  Shell shell;
  QTemporaryDir folder;
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(folder.filePath("later.png")));
  shell.delegate->handleLaunchRequest({});
  EXPECT_EQ(shell.recorder.calls, std::vector<std::string>{"start"}) << "nothing open: as a reopen";
  shell.delegate->handleLaunchRequest({QUrl::fromLocalFile(folder.filePath("later.png"))});
  ASSERT_EQ(shell.controller.documents().size(), 1u);
  shell.delegate->handleLaunchRequest({});
  EXPECT_EQ(shell.recorder.calls, (std::vector<std::string>{"start", "start"}))
      << "a launch with a project open still reaches the start window";
}

// A document made from an image, loaded.
ZoetraProjectDocument* openImage(Shell& shell, const QString& path) {
  QImage image(32, 18, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  EXPECT_TRUE(image.save(path));
  shell.delegate->openFiles({QUrl::fromLocalFile(path)});
  auto* document = qobject_cast<ZoetraProjectDocument*>(shell.controller.documents().back());
  EXPECT_TRUE(waitUntil(
      [&] { return testing::sliceOf(document->model()).phase().kind != DocumentPhase::Kind::loading; }));
  EXPECT_EQ(testing::sliceOf(document->model()).phase().kind, DocumentPhase::Kind::ready);
  return document;
}

TEST(ShellTerminate, EditsAreKeptWithoutAQuestionAndTheProcessEnds) {
  QTemporaryDir folder;
  Shell shell;
  shell.delegate->recoveryFolder = folder.filePath("Recovery");
  shell.controller.confirmClose = [&](Document&, std::function<void(DocumentController::CloseChoice)> reply) {
    ADD_FAILURE() << "a question while the process is ended from outside";
    reply(DocumentController::CloseChoice::cancel);
  };
  ZoetraProjectDocument* titled = openImage(shell, folder.filePath("trip.png"));
  const QString package = folder.filePath("Trip.zoetra");
  bool savedAs = false;
  titled->save(QUrl::fromLocalFile(package), Document::SaveOperation::saveAs, [&](std::exception_ptr error) {
    EXPECT_FALSE(error);
    savedAs = true;
  });
  ASSERT_TRUE(waitUntil([&] { return savedAs; }));
  ASSERT_TRUE(QFile::remove(package + "/project.json"));
  ZoetraProjectDocument* untitled = openImage(shell, folder.filePath("walk.png"));
  ZoetraProjectDocument* untouched = openImage(shell, folder.filePath("idle.png"));
  untouched->updateChangeCount(Document::Change::cleared);
  for (Document* edited : {static_cast<Document*>(titled), static_cast<Document*>(untitled)})
    edited->updateChangeCount(Document::Change::done);

  shell.delegate->terminate();
  ASSERT_TRUE(
      waitUntil([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
  EXPECT_EQ(shell.recorder.calls, (std::vector<std::string>{"update", "session", "exit 0"}));
  EXPECT_TRUE(QFile::exists(package + "/project.json")) << "the package saved in place";
  EXPECT_FALSE(titled->isEdited());
  const QString recovered = folder.filePath("Recovery/walk.zoetra");
  EXPECT_TRUE(QFile::exists(recovered + "/project.json"));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("Recovery/idle.zoetra"))) << "an unedited one is not kept";

  const RecoveryPackages recovery(folder.filePath("Recovery"));
  EXPECT_EQ(recovery.takeForReopening(), QList<QUrl>{QUrl::fromLocalFile(recovered)});
  EXPECT_TRUE(recovery.takeForReopening().isEmpty()) << "reopened once";
}

TEST(ShellTerminate, RecoveryPackagesTakeFreshNamesAndADamagedRecordGivesNothing) {
  QTemporaryDir folder;
  const RecoveryPackages recovery(folder.filePath("Recovery"));
  const QUrl first = recovery.freshPackage("Holiday");
  EXPECT_EQ(first.toLocalFile(), folder.filePath("Recovery/Holiday.zoetra"));
  EXPECT_EQ(recovery.freshPackage("Holiday", {first}).toLocalFile(),
            folder.filePath("Recovery/Holiday 2.zoetra"));
  ASSERT_TRUE(QDir().mkpath(first.toLocalFile()));
  EXPECT_EQ(recovery.freshPackage("Holiday").toLocalFile(), folder.filePath("Recovery/Holiday 2.zoetra"));
  EXPECT_EQ(recovery.freshPackage("a/b").toLocalFile(), folder.filePath("Recovery/a-b.zoetra"));

  for (const QByteArray& damaged :
       {QByteArray("{"), QByteArray("{\"a\": 1}"), QByteArray("[1, \"relative\"]")}) {
    QFile record(folder.filePath("Recovery/Reopen.json"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(damaged);
    record.close();
    EXPECT_TRUE(recovery.takeForReopening().isEmpty()) << damaged.toStdString();
  }
}

TEST(ShellQuit, EachDocumentThatAsksComesToTheFrontBeforeItsQuestion) {
  const DocumentWindowFactory previousFactory = sharedDocumentWindowFactory();
  installDocumentWindows();
  QTemporaryDir folder;
  Shell shell;
  shell.controller.confirmClose = DocumentController::shared().confirmClose;
  std::vector<ZoetraProjectDocument*> documents;
  for (const char* name : {"one", "two", "three"}) {
    documents.push_back(openImage(shell, folder.filePath(QString::fromLatin1(name) + ".png")));
    documents.back()->updateChangeCount(Document::Change::done);
  }
  const auto windowOf = [](ZoetraProjectDocument* document) {
    return dynamic_cast<QWidget*>(QWidget::find(document->windowHost()->window()->winId()));
  };
  const auto question = [&](ZoetraProjectDocument* document, const QString& answer) -> GButton* {
    for (GButton* button : windowOf(document)->findChildren<GButton*>()) {
      if (button->title() == answer && button->isVisible()) return button;
    }
    return nullptr;
  };
  const auto waitFor = [](const std::function<bool()>& done) {
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };
  windowOf(documents[2])->activateWindow();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == windowOf(documents[2]); }));

  // Cancel at the first question stops the quit; asked again, each answer leads to the next.
  shell.delegate->requestQuit();
  ASSERT_TRUE(waitFor([&] { return question(documents[0], "Cancel") != nullptr; }));
  EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == windowOf(documents[0]); }));
  QTest::mouseClick(question(documents[0], "Cancel"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return question(documents[0], "Cancel") == nullptr; }));
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(question(documents[1], "Cancel"), nullptr) << "the next document is not asked";
  EXPECT_TRUE(shell.recorder.calls.empty()) << "the quit stopped";

  windowOf(documents[2])->activateWindow();
  shell.delegate->requestQuit();
  for (ZoetraProjectDocument* document : documents) {
    SCOPED_TRACE(document->displayName().toStdString());
    ASSERT_TRUE(waitFor([&] { return question(document, "Delete") != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == windowOf(document); }))
        << "the asking window is the active one";
    QTest::mouseClick(question(document, "Delete"), Qt::LeftButton);
  }
  EXPECT_TRUE(
      waitFor([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
  for (ZoetraProjectDocument* document : documents) document->close();
  sharedDocumentWindowFactory() = previousFactory;
  DocumentController::shared().confirmClose = {};
}

}  // namespace
}  // namespace zoetra
