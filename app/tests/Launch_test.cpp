// Tests of the application object and its delegate: the data move first, the launch sequence and
// its notice, the start window's one opening, files opened in order, and quitting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAccessible>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "App/Document/DocumentController.h"
#include "App/Document/DocumentRouter.h"
#include "App/Document/ErrorPresenter.h"
#include "App/Document/ProjectPackage.h"
#include "App/Document/RecoveryPackages.h"
#include "App/Document/WindowRegistry.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/FolderOps.h"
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
  // The result is an AssertionResult and not a bool, so that ASSERT_TRUE prints the reason when
  // the minute runs out.
  const QDeadlineTimer bound(60000);
  // The condition is tested before the deadline: one that already holds returns without running
  // the event loop at all.
  while (!done()) {
    if (bound.hasExpired()) return ::testing::AssertionFailure() << "still waiting after a minute";
    // The 20 ms limit brings control back to the loop, so that a steady stream of events can't
    // keep the condition and the deadline from being looked at.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 20);
  }
  return ::testing::AssertionSuccess();
}

// Launch services that record their calls by name, in order.
struct Recorder {
  // One log for the services and, through Shell, for the exit. Tests compare it as a whole, so a
  // missing, extra or misplaced step fails alike.
  std::vector<std::string> calls;
  LaunchServices services;
  std::function<void()> heldSessionDone;  // a session step that answers only when the test says

  // The lambdas below capture this, so a Recorder has to stay where it was built; a copy would go
  // on writing to the first one's log.
  explicit Recorder(bool sessionAnswers = true) {
    // Makes a service that logs a fixed name and does nothing else. The name is kept as a pointer,
    // which is fine for the string literals passed here.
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
    // There is no splash to wait for, so the step runs inside this call. Whatever the delegate
    // itself puts off to a later turn still comes later.
    services.afterSplash = [this](std::function<void()> step) {
      calls.push_back("after splash");
      step();
    };
    services.showOnboarding = note("onboarding");
    services.showStart = note("start");
    // Logs before it answers: done() leads straight on to the session step, so the other order
    // would log "session" ahead of "update".
    services.persistUpdateObservations = [this](std::function<void()> done) {
      calls.push_back("update");
      done();
    };
    services.stopSession = [this, sessionAnswers](std::function<void()> done) {
      calls.push_back("session");
      if (sessionAnswers) {
        done();
      } else {
        // Keeps the answer instead of giving it, which leaves the quit waiting. A test can call it
        // later to play a late answer.
        heldSessionDone = done;
      }
    };
  }
};

// A delegate wired to its own controller, router, registry and recorded services. The delegate is
// declared last because it gets pointers to the others: it is built after them and destroyed
// before them.
struct Shell {
  Recorder recorder;
  WindowRegistry registry;
  DocumentController controller;
  DocumentRouter router;
  std::unique_ptr<ZoetraApplicationDelegate> delegate;

  // With sessionAnswers false the session step stays unanswered, and a quit can end by its time
  // bound alone.
  explicit Shell(Environment environment = {}, bool sessionAnswers = true) : recorder(sessionAnswers) {
    // Documents made with these services register in this shell's registry, and the empty
    // callbacks keep the opened files out of any list of recent ones.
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
    // Logs the exit code in place of ending the test process, so "exit 0" shows both that the quit
    // finished and what came before it.
    delegate->exit = [this](int code) { recorder.calls.push_back("exit " + std::to_string(code)); };
  }
};

// The move is passed in as a function, which lets the test look at the disk at the very moment the
// application runs it. It needs a caches folder that no earlier test in the process has made.
TEST(ShellLaunch, TheDataMoveRunsBeforeAnythingTouchesTheCaches) {
  const QString caches = ZoetraPaths::layout().caches;
  // Starts as true so that a move that is not called at all fails the check too.
  bool cachesExistedAtMove = true;
  ZoetraApp app(Environment{}, [&](const Environment&) {
    cachesExistedAtMove = QFileInfo::exists(caches);
    // The second member is the list of failures. The application hands them on to the delegate's
    // shared dataMove(), where two are counted below.
    return ZoetraDataMove::Outcome{{}, {"old → new: denied", "older → newer: busy"}};
  });
  EXPECT_FALSE(cachesExistedAtMove);
  ASSERT_TRUE(ZoetraApp::urlCache().has_value());
  // 4'194'304 bytes are 4 MiB in memory and 33'554'432 bytes are 32 MiB on disk.
  EXPECT_EQ(ZoetraApp::urlCache()->memoryBytes, 4'194'304);
  EXPECT_EQ(ZoetraApp::urlCache()->diskBytes, 33'554'432);
  EXPECT_EQ(ZoetraApp::urlCache()->folder, QDir(caches).filePath("URLCache"));
  EXPECT_TRUE(QFileInfo(ZoetraApp::urlCache()->folder).isDir());
  EXPECT_EQ(ZoetraApplicationDelegate::dataMove().failures.size(), 2);
  // dataMove() belongs to the class and not to one delegate, so failures left here would reach the
  // launches of later tests.
  ZoetraApplicationDelegate::dataMove() = {};
}

// Runs the launch once with two failed moves and once with none. The two logs differ by the single
// notice between "reporting" and "after splash".
TEST(ShellLaunch, LaunchStepsInOrderWithOneNoticeForFailedMoves) {
  struct Case {
    QStringList failures;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> before = {"fonts",     "appearance", "accessibility",
                                           "scrollers", "harness",    "reporting"};
  std::vector<std::string> withNotice = before;
  // The recorder joins title and message with "|". The message lists the failures with a blank
  // line between them and closes with the sentence about the old folders, so two failures still
  // make one notice.
  withNotice.push_back(
      "notice Zoetra couldn't move its data to the new folder|a → b: denied\n\nc → d: busy\n\nYour files are "
      "still "
      "in their old folders.");
  withNotice.push_back("after splash");
  std::vector<std::string> without = before;
  without.push_back("after splash");
  for (const Case& c : {Case{{"a → b: denied", "c → d: busy"}, withNotice}, Case{{}, without}}) {
    // Has to be set before the launch, which reads the failures from this shared place and not
    // from the shell.
    ZoetraApplicationDelegate::dataMove().failures = c.failures;
    Shell shell;
    shell.delegate->willFinishLaunching();
    shell.delegate->didFinishLaunching();
    std::vector<std::string> expected = c.calls;
    // The splash comes ahead of the other steps in both cases, so it is added here and not in the
    // two lists.
    expected.insert(expected.begin(), "splash");
    EXPECT_EQ(shell.recorder.calls, expected);
    // The start window and the welcome tour come on the next turn.
    ASSERT_TRUE(waitUntil([&] { return shell.delegate->openedStart(); }));
    // One more turn lets a second, wrongly queued opening reach the log before the starts are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(shell.recorder.calls.begin(), shell.recorder.calls.end(), "start"), 1);
  }
  ZoetraApplicationDelegate::dataMove() = {};
}

// Each block builds a shell of its own, because openedStart() keeps its answer for the delegate's
// whole life.
TEST(ShellLaunch, TheStartWindowOpensAtMostOnce) {
  {
    Shell shell;
    shell.delegate->openStartIfNone();
    shell.delegate->openStartIfNone();
    EXPECT_EQ(shell.recorder.calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(shell.delegate->openedStart());
  }
  {
    // A file named in the environment takes the place of the start window, and openedStart() stays
    // false because none was opened.
    Shell shell(Environment{{"ZOETRA_OPEN", "/tmp/x.mov"}});
    shell.delegate->openStartIfNone();
    EXPECT_TRUE(shell.recorder.calls.empty());
    EXPECT_FALSE(shell.delegate->openedStart());
  }
  {
    // An open document has the same effect as a file to open: no start window, and openedStart()
    // stays false.
    Shell shell;
    shell.controller.addDocument(new ZoetraProjectDocument(shell.controller.services()));
    shell.delegate->openStartIfNone();
    EXPECT_TRUE(shell.recorder.calls.empty());
    EXPECT_FALSE(shell.delegate->openedStart());
  }
  {
    // ZOETRA_MEASURE brings up a document where the start window would be. openedStart() turns
    // true here although "start" was not logged, unlike in the two blocks above.
    Shell shell(Environment{{"ZOETRA_MEASURE", ""}});
    shell.delegate->openStartIfNone();
    EXPECT_TRUE(shell.recorder.calls.empty());
    EXPECT_EQ(shell.controller.documents().size(), 1u);
    EXPECT_TRUE(shell.delegate->openedStart());
  }
}

// With true nothing opens. With false the start window opens only if the controller has no
// document either, which is why the same call gives different results before and after close().
// The return value is true in all three calls.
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

// The three documents exist as soon as openFiles returns, while their images still load. The order
// is therefore checked on the controller's list and not on which load ends first.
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
    // Waits for loading to end, well or badly; the order of the names is what counts here and not
    // the pictures.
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
  // The first quit request gets cancel and the second gets discard, one answer for each question.
  std::vector<DocumentController::CloseChoice> answers{DocumentController::CloseChoice::cancel,
                                                       DocumentController::CloseChoice::discard};
  std::size_t asked = 0;
  // Replies inside the call. With the recorder's services answering at once too, the whole quit
  // runs within requestQuit, and the log can be compared right after it.
  shell.controller.confirmClose = [&](Document&, std::function<void(DocumentController::CloseChoice)> reply) {
    shell.recorder.calls.push_back("review");
    reply(answers[asked++]);
  };

  shell.delegate->requestQuit();
  // Cancel ends the quit before the update step, so nothing has been shut down and the application
  // can go on.
  EXPECT_EQ(shell.recorder.calls, std::vector<std::string>{"review"});
  shell.delegate->requestQuit();
  // The second request starts the review afresh. After discard the update step comes first, then
  // the session step, then the exit.
  EXPECT_EQ(shell.recorder.calls,
            (std::vector<std::string>{"review", "review", "update", "session", "exit 0"}));
}

TEST(ShellQuit, ASessionStepThatNeverAnswersEndsAtTheBound) {
  Shell shell(Environment{}, false);
  // Short, because this test waits the bound out in full.
  shell.delegate->sessionStepsBound = std::chrono::milliseconds(30);
  shell.delegate->requestQuit();
  // The update step has answered and the session step has not, so no exit is logged yet when
  // requestQuit returns.
  EXPECT_EQ(shell.recorder.calls, (std::vector<std::string>{"update", "session"}));
  // The third entry can come only from the time bound, as nobody has answered the session step.
  ASSERT_TRUE(waitUntil([&] { return shell.recorder.calls.size() == 3; }));
  EXPECT_EQ(shell.recorder.calls.back(), "exit 0");
  // A late answer changes nothing.
  shell.recorder.heldSessionDone();
  // The quit is already over, so the late answer must not log a second exit.
  EXPECT_EQ(shell.recorder.calls.size(), 3u);
}

TEST(ShellLaunch, QtsOwnQuitAfterTheLastWindowIsOff) {
  // The tests have to run under a QApplication; under a plain QCoreApplication this cast gives
  // null.
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ZoetraApp::configure(*application);
  EXPECT_FALSE(application->quitOnLastWindowClosed()) << "it would quit under a recording";
}

// The application's painted controls reach screen readers through its own interfaces: without
// them Qt reads a button drawn by us as a nameless push button and a window as a filler.
TEST(ShellLaunch, TheConfiguredApplicationGivesItsPaintedControlsToScreenReaders) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ZoetraApp::configure(*application);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Holiday"));
  // The window takes ownership through setParent and deletes the button when it goes out of scope.
  auto* button = new GIconButton(QStringLiteral("plus"), QStringLiteral("Add Media"));
  button->setParent(&window);
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
  // Both interfaces are dereferenced below, so a missing one has to stop the test here.
  ASSERT_TRUE(frame && read);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Holiday"));
  EXPECT_EQ(read->role(), QAccessible::Button);
  EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Add Media"));
  // A screen reader presses a button through its action interface. Role and name alone would let
  // it be read out but not used.
  ASSERT_TRUE(read->actionInterface());
  EXPECT_TRUE(read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// Drives the watch through its two callbacks: busy says whether something holds the process, and
// quits counts how often it asks to end.
TEST(ShellLastWindow, TheProcessQuitsWhenItsLastWindowIsGoneAndNothingHoldsIt) {
  bool busy = false;
  int quits = 0;
  LastWindowQuit watch([&] { return busy; }, [&] { ++quits; });
  // A few turns let a check that the watch has queued run, so that a count still at 0 means no
  // quit and not one yet to come.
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
  // The end of a recording closes no window, so the watch has to be told to look again.
  watch.recheck();
  settle();
  // Exactly one: neither the close while busy nor the recheck may add a second quit.
  EXPECT_EQ(quits, 1);
}

TEST(ShellLaunch, ALaterLaunchOpensItsFilesOrBringsTheStartWindow) {
  Shell shell;
  QTemporaryDir folder;
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(folder.filePath("later.png")));
  // An empty list is a launch without files. With no document open it shows the start window.
  shell.delegate->handleLaunchRequest({});
  EXPECT_EQ(shell.recorder.calls, std::vector<std::string>{"start"}) << "nothing open: as a reopen";
  // A launch with a file opens it and leaves the start window alone: the log checked at the end
  // holds two starts, one for each launch without files.
  shell.delegate->handleLaunchRequest({QUrl::fromLocalFile(folder.filePath("later.png"))});
  ASSERT_EQ(shell.controller.documents().size(), 1u);
  // Unlike reopen(), which does nothing while a document is open, a second launch without files
  // shows the start window in that case too.
  shell.delegate->handleLaunchRequest({});
  EXPECT_EQ(shell.recorder.calls, (std::vector<std::string>{"start", "start"}))
      << "a launch with a project open still reaches the start window";
}

// A document made from an image, loaded.
ZoetraProjectDocument* openImage(Shell& shell, const QString& path) {
  QImage image(32, 18, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  EXPECT_TRUE(image.save(path));
  // The new document is the last in the controller's list as soon as openFiles returns, so it can
  // be picked up before it has loaded.
  shell.delegate->openFiles({QUrl::fromLocalFile(path)});
  auto* document = qobject_cast<ZoetraProjectDocument*>(shell.controller.documents().back());
  EXPECT_TRUE(waitUntil(
      [&] { return testing::sliceOf(document->model()).phase().kind != DocumentPhase::Kind::loading; }));
  // Loading can also end in a failure, so leaving the loading phase is not enough. These are
  // EXPECT checks because ASSERT can't be used in a function that returns a value.
  EXPECT_EQ(testing::sliceOf(document->model()).phase().kind, DocumentPhase::Kind::ready);
  return document;
}

// The person's change: an untitled project without one holds nothing its file cannot give again.
void changeColours(ZoetraProjectDocument& document) {
  // A real change to the model, where updateChangeCount alone would set just the edited mark. The
  // check after it makes sure the change counts as work, or the recovery tests would wait for a
  // copy nobody owes them.
  document.model().apply({{"op", "output.set"}, {"colors", 33}}, QStringLiteral("Colors"));
  EXPECT_TRUE(document.holdsUntitledWork());
}

// Ends the process with three documents open: an edited package, an edited untitled project and an
// untouched one. The first is saved in place, the second goes to the recovery folder and the third
// leaves nothing.
TEST(ShellTerminate, EditsAreKeptWithoutAQuestionAndTheProcessEnds) {
  QTemporaryDir folder;
  Shell shell;
  // Keeps the recovery packages inside the test's temporary folder.
  shell.delegate->recoveryPlaces = {folder.filePath("Recovery")};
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
  // The save above has written this file already. With it removed, finding it again after
  // terminate() proves a new write.
  ASSERT_TRUE(QFile::remove(package + "/project.json"));
  ZoetraProjectDocument* untitled = openImage(shell, folder.filePath("walk.png"));
  ZoetraProjectDocument* untouched = openImage(shell, folder.filePath("idle.png"));
  // Takes away any edited mark, so that this one stands for a project without work to lose.
  untouched->updateChangeCount(Document::Change::cleared);
  titled->updateChangeCount(Document::Change::done);
  changeColours(*untitled);

  shell.delegate->terminate();
  ASSERT_TRUE(
      waitUntil([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
  // The same two steps as in a quit, without a review before them.
  EXPECT_EQ(shell.recorder.calls, (std::vector<std::string>{"update", "session", "exit 0"}));
  EXPECT_TRUE(QFile::exists(package + "/project.json")) << "the package saved in place";
  EXPECT_FALSE(titled->isEdited());
  // The recovery name comes from the project's display name: walk.png becomes walk.zoetra.
  const QString recovered = folder.filePath("Recovery/walk.zoetra");
  EXPECT_TRUE(QFile::exists(recovered + "/project.json"));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("Recovery/idle.zoetra"))) << "an unedited one is not kept";

  EXPECT_TRUE(RecoveryPackages::holds(QUrl::fromLocalFile(recovered)))
      << "held until the process ends, so that no other process reopens it meanwhile";
  // The hold applies within this process as well: a search for left-over packages passes over the
  // one just written.
  EXPECT_TRUE(RecoveryPackages({folder.filePath("Recovery")}).takeLeftOver().isEmpty());
}

// The first place accepts the folder but fails the write, so the fallback has to come after a
// failed write and not just after a failed reservation.
TEST(ShellTerminate, AWriteTheDataFolderRefusesGoesToTheNextPlace) {
  QTemporaryDir folder;
  Shell shell;
  shell.delegate->recoveryPlaces = {folder.filePath("Recovery"), folder.filePath("Fallback")};
  ZoetraProjectDocument* untitled = openImage(shell, folder.filePath("walk.png"));
  // A full disk fails a write after its folder was made.
  untitled->beforeSwap = [full = folder.filePath("Recovery/")](const QString& temporary) {
    // The path ends in a slash, so just the writes under Recovery fail and the one under Fallback
    // goes through.
    if (temporary.startsWith(full)) throw std::system_error(ENOSPC, std::generic_category(), "full");
  };
  changeColours(*untitled);

  shell.delegate->terminate();
  ASSERT_TRUE(
      waitUntil([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
  EXPECT_TRUE(QFile::exists(folder.filePath("Fallback/walk.zoetra/project.json")));
  // Hidden entries are listed as well, so a lock file or a temporary folder left behind would
  // show.
  EXPECT_EQ(
      QDir(folder.filePath("Recovery")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      QStringList{})
      << "nothing half made is left where the write failed";
}

// Locks a package's name as another process holding it does (flock locks of two opens conflict
// within one process too); -1 when it could not.
int holdAsAnotherProcess(const QString& package) {
  const QFileInfo info(package);
  // For /r/Holiday.zoetra the lock is /r/.Holiday.zoetra.lock. It has to match the name
  // RecoveryPackages uses, or the two would not exclude each other.
  const QByteArray lock = QFile::encodeName(info.path() + "/." + info.fileName() + ".lock");
  const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_NB makes a lock that is already held fail at once instead of blocking the test.
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor. Closing it releases the lock, which is how the tests play the
  // end of the other process; the lock file itself stays on disk.
  return fd;
}

// A package as a termination writes it: a folder holding a project file.
void writePackage(const QString& path) {
  // A failed ASSERT leaves this function only, so the caller has to wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(QDir().mkpath(path));
  QFile project(path + "/project.json");
  ASSERT_TRUE(project.open(QIODevice::WriteOnly));
  project.write("{}");
}

TEST(ShellTerminate, RecoveryNamesAreReservedOnceAcrossProcessesAndPlaces) {
  QTemporaryDir folder;
  const QString recovery = folder.filePath("Recovery");
  const QString fallback = folder.filePath("Fallback");
  const RecoveryPackages packages({recovery, fallback});
  const auto reserved = [&](const QString& name) {
    // The Reservation object is gone when this returns, yet the name stays taken: the second
    // "Holiday" below gets a number. The hold belongs to the process and not to this object.
    const std::optional<RecoveryPackages::Reservation> reservation = packages.reserve(name);
    return reservation ? reservation->package.toLocalFile() : QString("nothing");
  };

  EXPECT_EQ(reserved("Holiday"), recovery + "/Holiday.zoetra");
  EXPECT_TRUE(QFileInfo(recovery + "/Holiday.zoetra").isDir()) << "the folder is the reservation";
  EXPECT_EQ(reserved("Holiday"), recovery + "/Holiday 2.zoetra") << "held by this process";
  ASSERT_TRUE(QDir().mkpath(recovery + "/Holiday 3.zoetra"));
  // Takes the lock without making the folder, the state between the two steps of a reservation.
  // Looking at folders alone would hand out number 4 here.
  const int other = holdAsAnotherProcess(recovery + "/Holiday 4.zoetra");
  ASSERT_GE(other, 0);
  EXPECT_EQ(reserved("Holiday"), recovery + "/Holiday 5.zoetra")
      << "3 is left over from earlier, 4 is another process's that has not made its folder yet";
  ::close(other);
  // A slash would split the title into a folder and a file, so it becomes a dash.
  EXPECT_EQ(reserved("a/b"), recovery + "/a-b.zoetra");
  // A leading dot would make a hidden package that the person doesn't see, so a visible word goes
  // before it.
  EXPECT_EQ(reserved(".hidden"), recovery + "/Untitled.hidden.zoetra");

  // A data folder that cannot take a folder (a file in the way: modes do not stop root).
  QTemporaryDir blocked;
  QFile inTheWay(blocked.filePath("Recovery"));
  ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
  inTheWay.close();
  const RecoveryPackages refusing({blocked.filePath("Recovery"), fallback});
  const std::optional<RecoveryPackages::Reservation> moved = refusing.reserve("Trip");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->package.toLocalFile(), fallback + "/Trip.zoetra");
  // The index into the list of places: 0 was blocked, so 1 is the fallback.
  EXPECT_EQ(moved->place, 1);
  // With no further place to try, the result is empty and no exception is thrown.
  EXPECT_FALSE(RecoveryPackages({blocked.filePath("Recovery")}).reserve("Trip").has_value());
}

// Names near the file system's limit (255 bytes) are cut by bytes between characters, stay apart,
// and the packages reserved under them take a whole write.
TEST(ShellTerminate, RecoveryNamesFitTheNameLimit) {
  // ".zoetra" adds 7 bytes and the lock's name 6 more, which leaves 242 of 255 for the title. 230
  // bytes and 77 × 3 = 231 fit; 85 × 3 = 255 and 63 × 4 = 252 do not and have to be cut.
  struct Case {
    const char* name;
    QString title;
  };
  const Case cases[] = {
      {"230 bytes", QString(230, QChar('c'))},
      {"77 characters of three bytes", QString(77, QChar(0x3042))},
      {"85 characters of three bytes", QString(85, QChar(0x3042))},
      {"63 characters of four bytes", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(63)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const RecoveryPackages packages({folder.filePath("Recovery")});
    QSet<QString> names;
    // The same title is reserved twice, so the number that tells the second apart has to survive
    // the cut.
    for (int twice = 0; twice < 2; ++twice) {
      const std::optional<RecoveryPackages::Reservation> reservation = packages.reserve(c.title);
      ASSERT_TRUE(reservation.has_value());
      const QString name = QFileInfo(reservation->package.toLocalFile()).fileName();
      const QByteArray bytes = QFile::encodeName(name);
      // The 6 bytes are the dot before the package's name and ".lock" after it.
      EXPECT_LE(bytes.size() + 6, 255) << "the lock file's name fits too";
      // Half a character decodes to a replacement character and encodes to other bytes, so a cut
      // in the wrong place would not survive the round trip.
      EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "cut between characters";
      // The start of the title has to remain readable; a short made-up name would pass the length
      // checks too.
      EXPECT_TRUE(c.title.startsWith(name.left(20)));
      names.insert(name);
      ProjectPackage::WriteRequest request;
      request.target = reservation->package.toLocalFile();
      request.projectJSON = "{}";
      // A write into the reserved folder shows that the names it uses on the way fit the limit as
      // well.
      EXPECT_NO_THROW(ProjectPackage::write(request));
      EXPECT_TRUE(QFile::exists(request.target + "/project.json"));
    }
    EXPECT_EQ(names.size(), 2) << "two reservations, two packages";
  }
}

// An edited package whose save in place fails as the process ends (its volume went away) is kept
// where untitled work goes, and so is a recovered project whose own package fails.
TEST(ShellTerminate, AnEditedPackageThatCannotBeSavedInPlaceIsKeptForRecovery) {
  QTemporaryDir folder;
  Shell shell;
  shell.delegate->recoveryPlaces = {folder.filePath("Recovery")};
  ZoetraProjectDocument* titled = openImage(shell, folder.filePath("trip.png"));
  const QString volume = folder.filePath("volume");
  ASSERT_TRUE(QDir().mkpath(volume));
  bool saved = false;
  titled->save(QUrl::fromLocalFile(volume + "/Trip.zoetra"), Document::SaveOperation::saveAs,
               [&](std::exception_ptr error) {
                 EXPECT_FALSE(error);
                 saved = true;
               });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  // Takes away the folder that holds the package, so the save in place has nowhere to go.
  ASSERT_TRUE(QDir(volume).removeRecursively());
  // The save above left the project without changes. Without a new edit there would be nothing for
  // terminate() to keep.
  titled->updateChangeCount(Document::Change::done);

  shell.delegate->terminate();
  ASSERT_TRUE(
      waitUntil([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
  // Named after the package, Trip, and not after the image trip.png it was made from.
  const QString kept = folder.filePath("Recovery/Trip.zoetra");
  EXPECT_TRUE(QFile::exists(kept + "/project.json"));
  EXPECT_TRUE(RecoveryPackages::holds(QUrl::fromLocalFile(kept)));
}

// A recovered project deleted while its copy read its collected media: once the end of the process
// has written the copy with media of its own, nothing of the deleted project is left to a later
// launch.
TEST(ShellTerminate, ADeletedProjectsMediaGoOnceItsCopyIsKeptWithItsOwn) {
  QTemporaryDir folder;
  Shell shell;
  const QString recovery = folder.filePath("Recovery");
  shell.delegate->recoveryPlaces = {recovery};
  // The controller gets the same place as the delegate, because the autosave below has to land
  // there before any termination.
  shell.controller.recoveryPlaces = RecoveryPackages({recovery});
  ZoetraProjectDocument* original = openImage(shell, folder.filePath("walk.png"));
  // Makes the project keep its media in its package, which is why the autosave leaves
  // media/walk.png beside the project file.
  original->model().collectMedia();
  changeColours(*original);
  // Two levels: an empty optional means no answer yet, and a null pointer inside it means success.
  std::optional<std::exception_ptr> autosaved;
  original->autosave([&](std::exception_ptr error) { autosaved = error; });
  ASSERT_TRUE(waitUntil([&] { return autosaved.has_value(); }));
  ASSERT_FALSE(*autosaved);
  const QString deleted = recovery + "/walk.zoetra";
  ASSERT_TRUE(QFile::exists(deleted + "/media/walk.png"));
  // Only the package holds the picture now.
  ASSERT_TRUE(QFile::remove(folder.filePath("walk.png")));

  // The copy has no package of its own yet and reads its picture from the original's media folder,
  // so that folder must outlive the original.
  ZoetraProjectDocument* copy = original->duplicate(shell.controller);
  shell.controller.addDocument(copy);
  // The copy doesn't come through openFiles, so the test adds it to the controller and makes its
  // windows itself before waiting for it to load.
  copy->makeWindowControllers();
  ASSERT_TRUE(waitUntil(
      [&] { return testing::sliceOf(copy->model()).phase().kind != DocumentPhase::Kind::loading; }));
  ASSERT_EQ(testing::sliceOf(copy->model()).phase().kind, DocumentPhase::Kind::ready);
  // Discard deletes the recovered original; it is the person's answer to the question canClose
  // asks.
  shell.controller.confirmClose = [](Document&, std::function<void(DocumentController::CloseChoice)> reply) {
    reply(DocumentController::CloseChoice::discard);
  };
  std::optional<bool> may;
  original->canClose([&](bool answer) { may = answer; });
  ASSERT_TRUE(waitUntil([&] { return may.has_value(); }));
  ASSERT_EQ(may, true);
  original->close();
  ASSERT_TRUE(QFile::exists(deleted + "/media/walk.png")) << "the open copy still reads it";
  // Gives the copy a change of its own, so that the end of the process has something to keep.
  copy->model().apply({{"op", "output.set"}, {"colors", 40}}, QStringLiteral("Colors"));

  shell.delegate->terminate();
  ASSERT_TRUE(
      waitUntil([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
  EXPECT_TRUE(QFile::exists(recovery + "/walk copy.zoetra/media/walk.png"));
  // The complete listing, hidden entries included: the copy's package and its lock, and no trace
  // of walk.zoetra.
  EXPECT_EQ(QDir(recovery)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .join(", ")
                .toStdString(),
            ".walk copy.zoetra.lock, walk copy.zoetra")
      << "the deleted project's media and lock went with the process";
  copy->close();
  // Runs the pending deletions now, while the shell and the temporary folders still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ShellTerminate, LeftOverPackagesAreTheOnesNoProcessHoldsAndNothingElse) {
  QTemporaryDir folder;
  QTemporaryDir outside;
  const QString elsewhere = outside.filePath("elsewhere.zoetra");
  const QString recovery = folder.filePath("Recovery");
  const QString fallback = folder.filePath("Fallback");
  // b is made before a, so the sorted result below can't come from the order of creation.
  for (const QString& package : {recovery + "/b.zoetra", recovery + "/a.zoetra", recovery + "/held.zoetra",
                                 fallback + "/c.zoetra", elsewhere}) {
    ASSERT_NO_FATAL_FAILURE(writePackage(package));
  }
  // A reservation whose process died before the write: an empty folder with nothing to open, which
  // the search removes.
  ASSERT_TRUE(QDir().mkpath(recovery + "/killed before writing.zoetra"));
  ASSERT_TRUE(QDir().mkpath(recovery + "/not a package"));
  // A package reached through a link lies outside the recovery folder and must not be taken for a
  // left-over one.
  ASSERT_TRUE(QFile::link(elsewhere, recovery + "/link.zoetra"));
  const int other = holdAsAnotherProcess(recovery + "/held.zoetra");
  ASSERT_GE(other, 0);
  // What a project deleted while a copy read its media leaves once that copy's process has ended:
  // its media and its lock, which nothing will ever open again; and the same held by a process that
  // is still writing it, which stays.
  for (const QString& package : {recovery + "/deleted.zoetra", recovery + "/being written.zoetra"}) {
    ASSERT_TRUE(QDir().mkpath(package + "/media"));
    QFile media(package + "/media/clip.mp4");
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.write("movie");
  }
  ::close(holdAsAnotherProcess(recovery + "/deleted.zoetra"));
  // Has the same contents as deleted.zoetra, media without a project file. The lock held here is
  // the one thing that tells them apart.
  const int writing = holdAsAnotherProcess(recovery + "/being written.zoetra");
  ASSERT_GE(writing, 0);

  const RecoveryPackages packages({recovery, fallback});
  // Places come in the order given and packages by name within each. The held package, the link
  // and the two folders without a project file are missing.
  EXPECT_EQ(packages.takeLeftOver(), (QList<QUrl>{QUrl::fromLocalFile(recovery + "/a.zoetra"),
                                                  QUrl::fromLocalFile(recovery + "/b.zoetra"),
                                                  QUrl::fromLocalFile(fallback + "/c.zoetra")}));
  // Taking a package also locks it, so that two launches can't open the same one.
  EXPECT_TRUE(packages.takeLeftOver().isEmpty()) << "this process holds them now";
  // The same search clears these away together with their lock files, which lie beside the
  // packages and not inside them.
  for (const char* gone : {"deleted.zoetra", ".deleted.zoetra.lock", "killed before writing.zoetra",
                           ".killed before writing.zoetra.lock"})
    EXPECT_FALSE(folders::exists(recovery + "/" + gone)) << gone;
  EXPECT_TRUE(QFileInfo::exists(recovery + "/being written.zoetra/media/clip.mp4"));
  EXPECT_TRUE(QFileInfo::exists(recovery + "/not a package"));
  ::close(writing);
  ::close(other);
  // Its lock is free now, so this package is handed out. a, b and c stay with this process, and
  // "being written" has no project file to open.
  EXPECT_EQ(packages.takeLeftOver(), QList<QUrl>{QUrl::fromLocalFile(recovery + "/held.zoetra")})
      << "the other process ended";

  // Discarding a package this process holds removes its folder and its lock file.
  RecoveryPackages::discard(QUrl::fromLocalFile(recovery + "/a.zoetra"));
  EXPECT_FALSE(QFileInfo::exists(recovery + "/a.zoetra"));
  EXPECT_FALSE(QFileInfo::exists(recovery + "/.a.zoetra.lock"));
  RecoveryPackages::discard(QUrl::fromLocalFile(elsewhere));
  EXPECT_TRUE(QFileInfo::exists(elsewhere + "/project.json")) << "not this process's to remove";
}

TEST(ShellTerminate, RecordingsKeptAtTheEndAreHandedToOneLaterLaunch) {
  QTemporaryDir folder;
  const QString recovery = folder.filePath("Recovery");
  const QString fallback = folder.filePath("Fallback");
  const auto movie = [&](const QString& path) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    return path;
  };
  const QString first = movie(folder.filePath("Recordings/Screen Recording 1.mov"));
  // Differs from the first by its ending alone. A link's name drops the ending, so both ask for
  // "Screen Recording 1.recording".
  const QString sameName = movie(folder.filePath("Recordings/Screen Recording 1.mp4"));
  const QString deleted = movie(folder.filePath("Recordings/Deleted since.mov"));

  // A data folder that cannot take a link (a file in the way) sends them to the next place.
  QFile inTheWay(recovery);
  ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
  inTheWay.close();
  const RecoveryPackages packages({recovery, fallback}, folder.filePath("Recordings"));
  // Recovery is blocked, so the three links go to Fallback. keepRecording leaves the movies where
  // they are and makes links to them.
  for (const QString& kept : {first, sameName, deleted}) EXPECT_TRUE(packages.keepRecording(kept));
  EXPECT_TRUE(QFileInfo(fallback + "/Screen Recording 1 2.recording").isSymLink())
      << "the second gets a number";
  // Leaves a link that points at nothing; it must not be handed out, and must not stay either.
  ASSERT_TRUE(QFile::remove(deleted));

  QList<QUrl> taken = packages.takeLeftOverRecordings();
  // Sorted so that the check doesn't depend on the order in which the links are found.
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (QList<QUrl>{QUrl::fromLocalFile(first), QUrl::fromLocalFile(sameName)}));
  EXPECT_TRUE(packages.takeLeftOverRecordings().isEmpty()) << "each is handed out once";
  EXPECT_TRUE(QFileInfo::exists(first)) << "the movie itself stays";
  // QDir::System makes the listing include broken links, without which the deleted movie's link
  // would go unnoticed.
  EXPECT_EQ(QDir(fallback).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList())
      << "no link is left, also not the deleted movie's";
  // Its one place is blocked, so the call reports failure and the caller knows that the link was
  // not made.
  EXPECT_FALSE(RecoveryPackages({recovery}).keepRecording(first));
}

// A recovery place may be written by others (a folder another account made, a runtime folder
// inherited through su): a link planted there never opens a file outside the recordings folder.
TEST(ShellTerminate, AKeptRecordingLinkOpensOnlyAMovieInTheRecordingsFolder) {
  QTemporaryDir folder;
  const QString recordings = folder.filePath("Recordings");
  ASSERT_TRUE(QDir().mkpath(recordings + "/Inner"));
  ASSERT_TRUE(QDir().mkpath(folder.filePath("Elsewhere")));
  for (const char* name : {"Recordings/Kept.mov", "Recordings/Inner/Deeper.mov", "Elsewhere/secret.txt"}) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
  }
  // Its own path lies in the recordings folder, so a check that doesn't follow links to the end
  // would accept it.
  ASSERT_TRUE(QFile::link(folder.filePath("Elsewhere/secret.txt"), recordings + "/Looks kept.mov"));
  struct Case {
    const char* name;
    QString target;
    bool opens;
  };
  // One target may open: a regular file directly in the folder. The path with ".." begins with the
  // folder's own path, so comparing the beginnings of the strings would let it through.
  const Case cases[] = {
      {"a movie in the recordings folder", recordings + "/Kept.mov", true},
      {"another file of the person's", folder.filePath("Elsewhere/secret.txt"), false},
      {"a link in the recordings folder to another file", recordings + "/Looks kept.mov", false},
      {"a path that climbs out of the folder", recordings + "/../Elsewhere/secret.txt", false},
      {"a file in a folder below it", recordings + "/Inner/Deeper.mov", false},
      {"the recordings folder itself", recordings, false},
  };
  const QString place = folder.filePath("Recovery");
  ASSERT_TRUE(QDir().mkpath(place));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QFile::link(c.target, place + "/Planted.recording"));
    // Built anew in each round, so no case depends on what an earlier one has taken.
    const QList<QUrl> opened = RecoveryPackages({place}, recordings).takeLeftOverRecordings();
    EXPECT_EQ(opened, c.opens ? QList<QUrl>{QUrl::fromLocalFile(recordings + "/Kept.mov")} : QList<QUrl>{});
    // The link's removal also frees the name Planted.recording for the next round. isSymLink looks
    // at the link itself, where exists() would follow it to its target.
    EXPECT_FALSE(QFileInfo(place + "/Planted.recording").isSymLink()) << "the link goes either way";
  }
}

TEST(ShellTerminate, AReopenRecordNamingAFolderOpensNothing) {
  QTemporaryDir folder;
  Shell shell;
  std::vector<std::string> errors;
  // This handler is shared by the process and refers to the local vector, so the last line of the
  // test has to clear it.
  presentErrorHandler() = [&](const std::exception_ptr& error) {
    errors.push_back(errorSentence(error).toStdString());
  };
  ASSERT_TRUE(QDir().mkpath(folder.filePath("Recovery")));
  QFile record(folder.filePath("Recovery/Reopen.json"));
  ASSERT_TRUE(record.open(QIODevice::WriteOnly));
  // Both entries exist, so a check for existence alone would go on to open them; they are folders
  // without a project.
  record.write(QJsonDocument(QJsonArray{"/tmp", folder.path()}).toJson());
  record.close();
  shell.delegate->recoveryPlaces = {folder.filePath("Recovery")};
  shell.delegate->reopenRecovered();
  // Opening is queued on the event loop: a few turns let a queued open fail.
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  // front() is evaluated only when the check fails, and then the vector has an entry.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(shell.controller.documents().empty());
  presentErrorHandler() = {};
}

TEST(ShellQuit, EachDocumentThatAsksComesToTheFrontBeforeItsQuestion) {
  // The factory is shared by the process. It is put back at the end, so that later tests don't get
  // real windows.
  const DocumentWindowFactory previousFactory = sharedDocumentWindowFactory();
  installDocumentWindows();
  QTemporaryDir folder;
  Shell shell;
  // Installing the document windows sets the question on the shared controller; the shell has a
  // controller of its own and needs it copied over.
  shell.controller.confirmClose = DocumentController::shared().confirmClose;
  std::vector<ZoetraProjectDocument*> documents;
  for (const char* name : {"one", "two", "three"}) {
    documents.push_back(openImage(shell, folder.filePath(QString::fromLatin1(name) + ".png")));
    documents.back()->updateChangeCount(Document::Change::done);
  }
  const auto windowOf = [](ZoetraProjectDocument* document) {
    return dynamic_cast<QWidget*>(QWidget::find(document->windowHost()->window()->winId()));
  };
  // Looks for a visible button with this title in the document's window. Null means that no
  // question is showing, as a hidden button doesn't count.
  const auto question = [&](ZoetraProjectDocument* document, const QString& answer) -> GButton* {
    for (GButton* button : windowOf(document)->findChildren<GButton*>()) {
      if (button->title() == answer && button->isVisible()) return button;
    }
    return nullptr;
  };
  const auto waitFor = [](const std::function<bool()>& done) {
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more after the deadline, so a condition met in the last turn still counts.
    return done();
  };
  // Starts with the last document in front, so the first one has to be raised for its question and
  // can't already be active by chance.
  windowOf(documents[2])->activateWindow();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == windowOf(documents[2]); }));

  // Cancel at the first question stops the quit; asked again, each answer leads to the next.
  shell.delegate->requestQuit();
  ASSERT_TRUE(waitFor([&] { return question(documents[0], "Cancel") != nullptr; }));
  EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == windowOf(documents[0]); }));
  QTest::mouseClick(question(documents[0], "Cancel"), Qt::LeftButton);
  // Waits for the question to go before looking at the next document, which might otherwise be
  // checked too early.
  ASSERT_TRUE(waitFor([&] { return question(documents[0], "Cancel") == nullptr; }));
  // Gives a wrongly continued review a few turns to put its next question up.
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(question(documents[1], "Cancel"), nullptr) << "the next document is not asked";
  EXPECT_TRUE(shell.recorder.calls.empty()) << "the quit stopped";

  // Brings the last window to the front again, so the second round also begins away from the first
  // document.
  windowOf(documents[2])->activateWindow();
  shell.delegate->requestQuit();
  for (ZoetraProjectDocument* document : documents) {
    SCOPED_TRACE(document->displayName().toStdString());
    ASSERT_TRUE(waitFor([&] { return question(document, "Delete") != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == windowOf(document); }))
        << "the asking window is the active one";
    // The button is looked up again just before the click, so no pointer from an earlier turn is
    // used.
    QTest::mouseClick(question(document, "Delete"), Qt::LeftButton);
  }
  EXPECT_TRUE(
      waitFor([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
  for (ZoetraProjectDocument* document : documents) document->close();
  sharedDocumentWindowFactory() = previousFactory;
  DocumentController::shared().confirmClose = {};
}

TEST(ShellQuit, TheReviewCoversDocumentsEditedOrOpenedWhileItAsks) {
  struct Case {
    const char* name;
    // Runs while the question about the first edited untitled project waits.
    std::function<void(Shell&, QTemporaryDir&, ZoetraProjectDocument* package)> meanwhile;
    // What must hold once the process is about to exit.
    std::function<void(ZoetraProjectDocument* package)> kept;
    // The names asked about, in order. A package edited meanwhile is not among them: it is saved
    // in place without a question.
    std::vector<QString> asked;
  };
  const std::vector<Case> cases = {
      {"a package edited in another window",
       [](Shell&, QTemporaryDir&, ZoetraProjectDocument* package) {
         package->updateChangeCount(Document::Change::done);
       },
       [](ZoetraProjectDocument* package) { EXPECT_FALSE(package->isEdited()) << "saved in place"; },
       {"walk"}},
      {"a project handed over by a later launch and edited",
       [](Shell& shell, QTemporaryDir& folder, ZoetraProjectDocument*) {
         // Opening waits for the image to load, so the event loop runs here inside the question's
         // callback.
         openImage(shell, folder.filePath("later.png"))->updateChangeCount(Document::Change::done);
       },
       {},
       {"walk", "later"}},
      {"the project asked about, edited again before the answer",
       [](Shell& shell, QTemporaryDir&, ZoetraProjectDocument*) {
         // An answer covers the project as it was when asked. The later edit calls for a second
         // question, hence "walk" twice.
         for (Document* document : shell.controller.documents())
           if (document->displayName() == "walk") document->updateChangeCount(Document::Change::done);
       },
       {},
       {"walk", "walk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    Shell shell;
    ZoetraProjectDocument* package = openImage(shell, folder.filePath("trip.png"));
    bool savedAs = false;
    package->save(QUrl::fromLocalFile(folder.filePath("Trip.zoetra")), Document::SaveOperation::saveAs,
                  [&](std::exception_ptr error) {
                    EXPECT_FALSE(error);
                    savedAs = true;
                  });
    ASSERT_TRUE(waitUntil([&] { return savedAs; }));
    openImage(shell, folder.filePath("walk.png"))->updateChangeCount(Document::Change::done);

    std::vector<QString> asked;
    shell.controller.confirmClose = [&](Document& document,
                                        std::function<void(DocumentController::CloseChoice)> reply) {
      asked.push_back(document.displayName());
      // Only the first question triggers the change; the questions that follow from it must not
      // set it off again.
      if (asked.size() == 1) c.meanwhile(shell, folder, package);
      // The person answers on a later turn, as a click would.
      QTimer::singleShot(0, &shell.controller, [reply] { reply(DocumentController::CloseChoice::discard); });
    };
    bool keptAtExit = false;
    // Replaces the shell's own exit, so that what must have been kept is checked at the exit
    // itself, while the documents are still there.
    shell.delegate->exit = [&](int code) {
      shell.recorder.calls.push_back("exit " + std::to_string(code));
      if (c.kept) c.kept(package);
      keptAtExit = true;
    };
    shell.delegate->requestQuit();
    ASSERT_TRUE(waitUntil([&] { return keptAtExit; }));
    // Also shows that the review ended: a document missed or asked once too often changes this
    // list.
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(ShellTerminate, ARecordingUnderWayEndsBeforeTheProcessButNeverHoldsItPastTheBound) {
  struct Case {
    const char* name;
    bool terminate;  // from outside, or the person's quit
    bool answers;    // the recordings step
  };
  // Both ways out, each with a recorder that answers and one that does not.
  for (const Case& c : {Case{"terminated", true, true}, Case{"quit", false, true},
                        Case{"terminated, the recorder never answers", true, false},
                        Case{"quit, the recorder never answers", false, false}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    Shell shell;
    shell.delegate->recoveryPlaces = {folder.filePath("Recovery")};
    // The movie has to lie directly in this folder, or the link kept for it would not be opened
    // later.
    shell.delegate->recordingsFolder = folder.path();
    // A minute where an answer comes, so that a slow machine doesn't cut it short, and 50 ms where
    // the bound itself has to end the wait. Both bounds are set because the two ways out share
    // this loop.
    shell.delegate->terminationBound = std::chrono::milliseconds(c.answers ? 60000 : 50);
    shell.delegate->sessionStepsBound = std::chrono::milliseconds(c.answers ? 60000 : 50);
    const QString movie = folder.filePath("Screen Recording.mov");
    // Makes an empty file. It has to exist, because a link to a missing movie is dropped and not
    // handed out.
    QFile(movie).open(QIODevice::WriteOnly);
    // The delegate holds a pointer to these services, so a step set after its construction still
    // takes effect.
    shell.recorder.services.endRecordings = [&](std::function<void(const std::optional<QString>&)> done) {
      // Logged before any answer, so the step shows in the log even when the recorder stays
      // silent.
      shell.recorder.calls.push_back("recordings");
      // The recorder finishes its movie on a later turn.
      if (c.answers) QTimer::singleShot(0, &shell.controller, [done, movie] { done(movie); });
    };
    if (c.terminate)
      shell.delegate->terminate();
    else
      shell.delegate->requestQuit();
    ASSERT_TRUE(
        waitUntil([&] { return !shell.recorder.calls.empty() && shell.recorder.calls.back() == "exit 0"; }));
    ASSERT_FALSE(shell.recorder.calls.empty());
    // The recordings step comes ahead of the update and session steps, also when it gets no
    // answer.
    EXPECT_EQ(shell.recorder.calls.front(), "recordings");
    // Without an answer just the first and last entries are checked; with one, the whole order and
    // the kept movie are.
    if (c.answers) {
      EXPECT_EQ(shell.recorder.calls,
                (std::vector<std::string>{"recordings", "update", "session", "exit 0"}));
      // No window is left to show the movie: the next launch opens it.
      EXPECT_EQ(RecoveryPackages(shell.delegate->recoveryPlaces, folder.path()).takeLeftOverRecordings(),
                QList<QUrl>{QUrl::fromLocalFile(movie)});
    }
  }
}

}  // namespace
}  // namespace zoetra
