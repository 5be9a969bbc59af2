// The zoetra executable's life on a real X server, run as a person's launches are (no automation
// variables, a fresh home, a session bus of the test's own or none): a second launch hands its files
// to the first and ends (a hung first is given up on, and never opens those files later; one the
// first cannot open shows its failure in a window of its own there and the first goes on), an
// automation run keeps to itself, closing the last window ends the process, SIGTERM keeps every
// edit without asking, however many come and whichever folder takes the work, and a quit's questions
// add nothing to a recording. Skips without DISPLAY.
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vector>

#include "Support/MovieReader.h"
#include "XServerKit.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowName;
using testing::windowsOf;
using testing::xdotool;

// Hangs only: every step the product promises in seconds gets a minute here; a whole automation
// run (open, save, export) five, as a sanitized build beside a busy machine's other work takes it.
constexpr int hangBoundMs = 60000;
constexpr int automationRunBoundMs = 300000;

QJsonObject readJSON(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

class LifecycleExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    environment = personEnvironment();
    // The first launch of a person who has seen the welcome tour and turned the splash off.
    ASSERT_NO_FATAL_FAILURE(testing::writeReturningPersonSettings(home.path()));
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 120));
    ASSERT_TRUE(picture.save(still()));
  }

  void TearDown() override { endProcesses(); }

  void endProcesses() {
    for (QProcess* process : {&first, &second, &third, &bus}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
  }

  // The two ways a later launch reaches the first.
  struct Channel {
    const char* name;
    bool sessionBus;
  };
  static constexpr Channel channels[] = {{"session bus", true}, {"local socket", false}};

  // A person's first launch, over a bus of the test's own or none, up to its start window.
  void startFirst(bool sessionBus) {
    environment = personEnvironment();
    if (sessionBus) {
      ASSERT_NO_FATAL_FAILURE(startBus());
    }
    launch(first, {});
    ASSERT_FALSE(windowOf(first, "Zoetra").isEmpty()) << "the first launch's start window";
  }

  // This process's environment without any automation variable or bus, in the fresh home.
  QProcessEnvironment personEnvironment() const {
    QProcessEnvironment result = testing::ownHomeEnvironment(home.path());
    for (const QString& name : result.keys()) {
      if (name.startsWith("ZOETRA_")) result.remove(name);
    }
    result.remove("DBUS_SESSION_BUS_ADDRESS");
    result.insert("XDG_RUNTIME_DIR", runtime.path());
    result.insert("QT_QPA_PLATFORM", "xcb");
    return result;
  }

  // A session bus of this test's own, as dbus-run-session starts one, for both launches.
  void startBus() {
    const QString address = testing::startSessionBus(bus);
    ASSERT_FALSE(address.isEmpty());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
  }

  void launch(QProcess& process, const QStringList& arguments, const QProcessEnvironment& with,
              QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
              const QString& program = ZT_ZOETRA_EXECUTABLE) {
    process.setProcessEnvironment(with);
    process.setProcessChannelMode(channels);
    // As from a terminal, whatever this test inherited (a hang-up or an interrupt ignored, as in a
    // script's background job, would stay ignored).
    process.setChildProcessModifier([] {
      ::signal(SIGHUP, SIG_DFL);
      ::signal(SIGINT, SIG_DFL);
    });
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
  }
  void launch(QProcess& process, const QStringList& arguments) { launch(process, arguments, environment); }

  // Waits for the process's window named `name`; its id.
  QString windowOf(const QProcess& process, const QString& name) {
    QStringList found;
    waitForX([&] { return !(found = windowsOf(process.processId(), name)).isEmpty(); }, hangBoundMs);
    return found.isEmpty() ? QString() : found.first();
  }

  // Ends the process the way the test's assertions need it: status 0.
  static void expectCleanEnd(QProcess& process) {
    ASSERT_TRUE(process.waitForFinished(hangBoundMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }

  // Moves the range's start off the first frame in the window: an edit that reaches the saved JSON.
  // The application shows nothing over X when an edit key has been taken, and the SIGTERM that
  // follows drops keys still queued, so each key is waited for in the run's taken-input log.
  void editIn(const QString& window, testing::TakenInput& log) {
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "shift+o"});
    ASSERT_TRUE(log.waitFor({"key-release O"}));
    xdotool({"key", "i"});
    ASSERT_TRUE(log.waitFor({"key-release I"}));
  }
  void editIn(const QString& window) { editIn(window, taken); }

  // The first launch with the still, its untitled project edited in `window`; the keys logged in
  // `log`, which starts afresh with the launch.
  void launchEditedStill(testing::TakenInput& log, QProcessEnvironment with, QString& window) {
    log.logIn(with);
    launch(first, {still()}, with);
    ASSERT_TRUE(log.waitForReady("still"));
    window = windowOf(first, "still");
    ASSERT_FALSE(window.isEmpty());
    ASSERT_NO_FATAL_FAILURE(editIn(window, log));
  }

  // Chooses `item` from the File menu of the menu bar at the top left of `window`, as a person
  // does with the pointer and the keys: a click on File, then Down until the item, and Return.
  void chooseFromFileMenu(const QString& window, const QString& item, testing::TakenInput& log) {
    // Its place among the items of the menu that the keys visit.
    const QStringList visited = {
        "New",      "Open…",    "New Screen Recording…", "New Camera Recording…", "Close", "Save",
        "Save As…", "Duplicate"};
    const qsizetype downs = visited.indexOf(item) + 1;
    ASSERT_GT(downs, 0);
    xdotool({"windowfocus", "--sync", window});
    xdotool({"mousemove", "--window", window, "16", "14"});
    xdotool({"click", "1"});
    ASSERT_TRUE(log.waitFor({"button-release left"}));
    for (qsizetype i = 0; i < downs; ++i) {
      xdotool({"key", "Down"});
      ASSERT_TRUE(log.waitFor({"key-release Down"}));
    }
    // The caller waits for what the item does: a window it opens may take the key's release.
    xdotool({"key", "Return"});
  }

  // Ends the process as the session's end does and waits for a clean end.
  static void terminate(QProcess& process) {
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    expectCleanEnd(process);
  }

  // A package of the still the executable makes itself, in an automation run of its own.
  void makePackage(const QString& package) {
    QProcessEnvironment making = environment;
    making.insert("QT_QPA_PLATFORM", "offscreen");
    making.insert("ZOETRA_OPEN", still());
    making.insert("ZOETRA_SAVE_PROJECT", package);
    making.insert("ZOETRA_EXPORT_PROBE", home.filePath("made.gif"));
    launch(first, {}, making);
    ASSERT_TRUE(first.waitForFinished(automationRunBoundMs));
    ASSERT_EQ(first.exitCode(), 0);
    ASSERT_EQ(rangeStartIn(package), 0);
  }

  // Waits, a minute at most, for `text` on the stderr of `process`, which `errors` collects.
  static bool saysOnStderr(QProcess& process, const QString& text, QString& errors) {
    return waitForX(
        [&] {
          // Without an event loop the pipe is read only while waiting on it.
          process.waitForReadyRead(100);
          errors += QString::fromUtf8(process.readAllStandardError());
          return errors.contains(text);
        },
        hangBoundMs);
  }

  // A package the executable makes, given a second track holding one caption of `text`.
  void makeCaptionedPackage(const QString& package, const QString& text) {
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    ASSERT_NO_FATAL_FAILURE(addCaption(package, text));
  }

  // Gives the package a second track holding one caption of `text`.
  static void addCaption(const QString& package, const QString& text) {
    QFile file(package + "/project.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject project = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray tracks = project["tracks"].toArray();
    ASSERT_FALSE(tracks.isEmpty());
    QJsonObject track = tracks.first().toObject();
    QJsonObject clip = track["clips"].toArray().first().toObject();
    clip["id"] = "caption";
    clip["asset"] = "";
    clip["text"] = QJsonObject{{"string", text}};
    track["id"] = "captions";
    track["clips"] = QJsonArray{clip};
    tracks.append(track);
    project["tracks"] = tracks;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(file.write(QJsonDocument(project).toJson(QJsonDocument::Compact)), text.size());
  }

  // The edit editIn makes, as a package on disk holds it.
  static qint64 rangeStartIn(const QString& package) {
    return readJSON(package + "/project.json")["output"].toObject()["range_start"].toInteger(-1);
  }

  QString dataFolder() const { return home.filePath(".virovadivirur/zoetra/data"); }

  // The first launch, with only the New Recording window, records an area until three fragments
  // of the movie are on disk.
  void recordFromTheWindowAlone() {
    QProcessEnvironment withWindow = environment;
    withWindow.insert("ZOETRA_CAPTURE_WINDOW", "area");
    launch(first, {}, withWindow);
    ASSERT_FALSE(windowOf(first, "New Recording").isEmpty());
    ASSERT_TRUE(testing::recordAreaThroughTheWindow(first.processId()));
    ASSERT_TRUE(
        waitForX([&] { return partialFragments(QDir(dataFolder() + "/Recordings")) >= 3; }, hangBoundMs))
        << "the recording reaches its file in fragments as it goes";
  }

  // The fragments the recordings under way in `recordings` have written so far.
  static qsizetype partialFragments(const QDir& recordings) {
    qsizetype fragments = 0;
    for (const QString& name : recordings.entryList({".*.partial.mov"}, QDir::Files | QDir::Hidden)) {
      QFile partial(recordings.filePath(name));
      if (partial.open(QIODevice::ReadOnly)) fragments += partial.readAll().count("moof");
    }
    return fragments;
  }

  QString still() const { return home.filePath("still.png"); }
  QString recovery() const { return home.filePath(".virovadivirur/zoetra/data/Recovery"); }

  QTemporaryDir home;
  QTemporaryDir runtime;
  testing::TakenInput taken{home.filePath("taken.log")};
  QProcessEnvironment environment;
  QProcess bus;
  QProcess first;
  QProcess second;
  QProcess third;
};

TEST_F(LifecycleExecutable, aSecondLaunchHandsItsFileToTheFirstAndEnds) {
  for (const Channel& c : channels) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(startFirst(c.sessionBus));

    QElapsedTimer handOff;
    handOff.start();
    second.setWorkingDirectory(home.path());
    launch(second, {"still.png"});
    expectCleanEnd(second);
    ASSERT_FALSE(windowOf(first, "still").isEmpty()) << "the file's window, in the first process";
    std::printf("[ hand-off over the %s ] second launch to the file's window in the first: %lld ms\n", c.name,
                static_cast<long long>(handOff.elapsed()));
    EXPECT_EQ(first.state(), QProcess::Running);
    endProcesses();
  }
}

TEST_F(LifecycleExecutable, aLaunchBesideAHungProcessRunsOnItsOwnAndOnlyItOpensTheFile) {
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(200, 90, 40));
  ASSERT_TRUE(picture.save(home.filePath("later.png")));
  for (const Channel& c : channels) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(startFirst(c.sessionBus));
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);

    QElapsedTimer alone;
    alone.start();
    launch(second, {still()});
    EXPECT_FALSE(windowOf(second, "still").isEmpty()) << "the launch runs on its own";
    std::printf("[ hung first process, %s ] launch to its own window: %lld ms\n", c.name,
                static_cast<long long>(alone.elapsed()));
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);

    // The first takes requests in the order they came: once a later launch's file shows there, the
    // given-up request has been met, and its file must not have opened a second time.
    launch(third, {home.filePath("later.png")});
    expectCleanEnd(third);
    EXPECT_FALSE(windowOf(first, "later").isEmpty()) << "the first took the later launch's file";
    EXPECT_TRUE(windowsOf(first.processId(), "still").isEmpty()) << "the file is open in the second only";
    endProcesses();
  }
}

TEST_F(LifecycleExecutable, anAutomationRunNeverHandsOff) {
  ASSERT_NO_FATAL_FAILURE(startBus());
  launch(first, {});
  ASSERT_FALSE(windowOf(first, "Zoetra").isEmpty());
  QProcessEnvironment automation = environment;
  automation.insert("ZOETRA_ONBOARDING", "off");
  launch(second, {}, automation);
  EXPECT_FALSE(windowOf(second, "Zoetra").isEmpty()) << "a start window of its own";
}

// A file that cannot open, handed to a process that shows only its start window, gets the window
// made for it, which shows the failure in place of the start window; the process goes on, and the
// next such file goes into that same window.
TEST_F(LifecycleExecutable, aFailingFileHandedToTheStartWindowKeepsItsWindowAndTheProcess) {
  {
    QFile text(home.filePath("text.gif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("shopping: milk, eggs\n");
  }
  QImage wide(17000, 200, QImage::Format_RGB32);
  wide.fill(QColor(90, 40, 200));
  ASSERT_TRUE(wide.save(home.filePath("wide.png")));
  for (const char* name : {"text.gif", "wide.png"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(startFirst(false));
    launch(second, {home.filePath(name)});
    expectCleanEnd(second);
    const auto failedWindowAlone = [&] {
      return first.state() != QProcess::Running || (!windowsOf(first.processId(), "Untitled").isEmpty() &&
                                                    windowsOf(first.processId(), "Zoetra").isEmpty());
    };
    ASSERT_TRUE(waitForX(failedWindowAlone, hangBoundMs)) << "the start window stayed";
    ASSERT_EQ(first.state(), QProcess::Running) << "the process ended";
    // The first answers a later launch only once the earlier request is behind it: by then the
    // failure has long shown, and the window it showed in takes the file again.
    launch(third, {home.filePath(name)});
    expectCleanEnd(third);
    EXPECT_EQ(windowsOf(first.processId(), "Untitled").size(), 1) << "one failed window, kept";
    EXPECT_TRUE(windowsOf(first.processId(), "Zoetra").isEmpty()) << "no start window came back";
    EXPECT_EQ(first.state(), QProcess::Running);
    endProcesses();
  }
}

TEST_F(LifecycleExecutable, closingTheLastWindowEndsTheProcess) {
  launch(first, {});
  const QString start = windowOf(first, "Zoetra");
  ASSERT_FALSE(start.isEmpty());
  xdotool({"windowfocus", "--sync", start});
  xdotool({"key", "Escape"});
  expectCleanEnd(first);
}

TEST_F(LifecycleExecutable, sigtermKeepsAnEditedPackageAndAnEditedUntitledProject) {
  const QString package = home.filePath("Trip.zoetra");
  ASSERT_NO_FATAL_FAILURE(makePackage(package));

  // The log is a harness variable, so this run keeps to itself; none other runs meanwhile.
  QProcessEnvironment logged = environment;
  taken.logIn(logged);
  launch(first, {still(), package}, logged);
  // A window shows before its document is ready for keys.
  ASSERT_TRUE(taken.waitForReady("still"));
  ASSERT_TRUE(taken.waitForReady("Trip"));
  const QString untitled = windowOf(first, "still");
  const QString titled = windowOf(first, "Trip");
  ASSERT_FALSE(untitled.isEmpty());
  ASSERT_FALSE(titled.isEmpty());
  ASSERT_NO_FATAL_FAILURE(editIn(untitled));
  ASSERT_NO_FATAL_FAILURE(editIn(titled));

  QElapsedTimer ending;
  ending.start();
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  expectCleanEnd(first);
  std::printf("[ SIGTERM ] to the end of the process: %lld ms\n", static_cast<long long>(ending.elapsed()));

  EXPECT_GT(readJSON(package + "/project.json")["output"].toObject()["range_start"].toInteger(), 0)
      << "the package saved in place";
  const QString recovered = recovery() + "/still.zoetra";
  EXPECT_GT(readJSON(recovered + "/project.json")["output"].toObject()["range_start"].toInteger(), 0)
      << "the untitled project written for the next launch";

  launch(first, {});
  EXPECT_FALSE(windowOf(first, "still").isEmpty()) << "the next launch reopens it";
}

TEST_F(LifecycleExecutable, recoveredWorkReopensAfterEveryTermination) {
  struct Round {
    const char* name;
    QStringList files;
    bool edit;
  };
  const QString recovered = dataFolder() + "/Recovery/still.zoetra";
  int launches = 0;
  for (const Round& round :
       {Round{"a new project, edited", {still()}, true}, Round{"reopened, not edited", {}, false},
        Round{"reopened and edited again", {}, true}}) {
    SCOPED_TRACE(round.name);
    // A log of each run's own: a later run's "ready" must not be found in an earlier one's.
    testing::TakenInput log(home.filePath(QString("taken-%1.log").arg(++launches)));
    QProcessEnvironment logged = environment;
    log.logIn(logged);
    launch(first, round.files, logged);
    ASSERT_TRUE(log.waitForReady("still")) << "the work of the run before";
    const QString window = windowOf(first, "still");
    ASSERT_FALSE(window.isEmpty());
    if (round.files.isEmpty()) {
      EXPECT_EQ(windowName(window).toStdString(), "*still")
          << "reopened work is not yet saved where the person chose";
    }
    if (round.edit) {
      ASSERT_NO_FATAL_FAILURE(editIn(window, log));
    }
    ASSERT_NO_FATAL_FAILURE(terminate(first));
    EXPECT_GT(rangeStartIn(recovered), 0);
  }
  launch(first, {});
  EXPECT_FALSE(windowOf(first, "still").isEmpty()) << "still offered after three terminations";
}

// Kept work comes back where its window last stood, not where some other window was last left.
TEST_F(LifecycleExecutable, aRecoveredProjectReopensAtItsOwnFrame) {
  QString window;
  ASSERT_NO_FATAL_FAILURE(launchEditedStill(taken, environment, window));
  xdotool({"windowsize", "--sync", window, "1280", "800"});
  xdotool({"windowmove", "--sync", window, "322", "240"});
  // A key taken after the move: the window has seen its new frame by then.
  xdotool({"windowfocus", "--sync", window});
  xdotool({"key", "shift"});
  ASSERT_TRUE(taken.waitFor({"key-release Shift"}));
  ASSERT_NO_FATAL_FAILURE(terminate(first));
  ASSERT_GT(rangeStartIn(recovery() + "/still.zoetra"), 0);

  // Another window of the person's was the last one moved.
  const QString settingsPath = home.filePath("config/com.virovadivirur.zoetra.json");
  QJsonObject settings = readJSON(settingsPath);
  settings["windowFrame.ZoetraDocument"] = QJsonArray{388, 306, 960, 800};
  QFile file(settingsPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QJsonDocument(settings).toJson());
  file.close();

  testing::TakenInput next(home.filePath("taken-next.log"));
  QProcessEnvironment logged = environment;
  next.logIn(logged);
  launch(first, {}, logged);
  ASSERT_TRUE(next.waitForReady("still"));
  const QString reopened = windowOf(first, "still");
  ASSERT_FALSE(reopened.isEmpty());
  QProcess geometry;
  geometry.start("xdotool", {"getwindowgeometry", "--shell", reopened});
  ASSERT_TRUE(geometry.waitForFinished(hangBoundMs));
  QStringList frame;
  for (const QString& line : QString::fromLatin1(geometry.readAllStandardOutput()).split('\n')) {
    if (line.startsWith("X=") || line.startsWith("Y=") || line.startsWith("WIDTH=") ||
        line.startsWith("HEIGHT="))
      frame << line;
  }
  EXPECT_EQ(frame.join(' ').toStdString(), "X=322 Y=240 WIDTH=1280 HEIGHT=800");
}

// An automation run that opens a file of its own, saves and exports it beside the person's kept
// work: it acts on its file, not on the work, and the work stays for the person's next launch.
TEST_F(LifecycleExecutable, anAutomationRunLeavesThePersonsKeptWorkAlone) {
  QString window;
  ASSERT_NO_FATAL_FAILURE(launchEditedStill(taken, environment, window));
  ASSERT_NO_FATAL_FAILURE(terminate(first));
  const QString kept = recovery() + "/still.zoetra";
  ASSERT_GT(rangeStartIn(kept), 0);

  // Its file has the kept work's name, as a person's next picture of the same still would.
  ASSERT_NO_FATAL_FAILURE(makePackage(home.filePath("Made.zoetra")))
      << "the run saved the kept work in place of the file it opened";
  EXPECT_GT(rangeStartIn(kept), 0) << "the run took the person's work out of Recovery";

  launch(first, {});
  EXPECT_FALSE(windowOf(first, "still").isEmpty()) << "the person's next launch reopens it";
}

TEST_F(LifecycleExecutable, twoProcessesEndingTogetherKeepTheirSameNamedProjectsApart) {
  // Two automation runs keep a process each, as a launch beside a hung process does.
  testing::TakenInput secondTaken(home.filePath("taken-second.log"));
  QProcessEnvironment loggedFirst = environment;
  QProcessEnvironment loggedSecond = environment;
  taken.logIn(loggedFirst);
  secondTaken.logIn(loggedSecond);
  launch(first, {still()}, loggedFirst);
  launch(second, {still()}, loggedSecond);
  ASSERT_TRUE(taken.waitForReady("still"));
  ASSERT_TRUE(secondTaken.waitForReady("still"));
  ASSERT_NO_FATAL_FAILURE(editIn(windowOf(first, "still"), taken));
  ASSERT_NO_FATAL_FAILURE(editIn(windowOf(second, "still"), secondTaken));

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
  expectCleanEnd(first);
  expectCleanEnd(second);
  for (const char* name : {"still", "still 2"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(rangeStartIn(dataFolder() + "/Recovery/" + name + ".zoetra"), 0);
  }

  launch(first, {});
  EXPECT_FALSE(windowOf(first, "still").isEmpty());
  EXPECT_FALSE(windowOf(first, "still 2").isEmpty()) << "both are reopened";
}

TEST_F(LifecycleExecutable, aDataFolderThatTakesNoRecoveryPackageSendsTheWorkToTheCaches) {
  // A file where the recovery folder goes refuses it whoever runs the test (modes do not stop root).
  ASSERT_TRUE(QDir().mkpath(dataFolder()));
  QFile inTheWay(dataFolder() + "/Recovery");
  ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
  inTheWay.close();
  QProcessEnvironment logged = environment;
  taken.logIn(logged);
  launch(first, {still()}, logged, QProcess::ForwardedOutputChannel);
  ASSERT_TRUE(taken.waitForReady("still"));
  ASSERT_NO_FATAL_FAILURE(editIn(windowOf(first, "still")));
  ASSERT_NO_FATAL_FAILURE(terminate(first));

  const QString kept = home.filePath(".virovadivirur/zoetra/cache/Recovery/still.zoetra");
  EXPECT_GT(rangeStartIn(kept), 0);
  const QString errors = QString::fromUtf8(first.readAllStandardError());
  std::fprintf(stderr, "%s", qPrintable(errors));
  EXPECT_TRUE(errors.contains(kept)) << "a line on stderr says where the work went";

  launch(first, {});
  EXPECT_FALSE(windowOf(first, "still").isEmpty()) << "the next launch reopens it from there";
}

TEST_F(LifecycleExecutable, everySignalThatEndsTheSessionKeepsAnEditedUntitledProject) {
  struct Case {
    const char* name;
    std::vector<int> sent;
  };
  // systemd-logind ends a session with SIGTERM and at once SIGHUP; a closed terminal sends SIGHUP;
  // Ctrl+C in it SIGINT. The second signal comes while the first is being handled.
  const std::vector<Case> cases = {{"SIGTERM", {SIGTERM}},
                                   {"SIGINT", {SIGINT}},
                                   {"SIGHUP", {SIGHUP}},
                                   {"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(recovery()).removeRecursively();
    testing::TakenInput log(home.filePath(QStringLiteral("taken-%1.log").arg(++row)));
    QString window;
    ASSERT_NO_FATAL_FAILURE(launchEditedStill(log, environment, window));

    for (const int signal : c.sent) ::kill(static_cast<pid_t>(first.processId()), signal);
    expectCleanEnd(first);
    EXPECT_GT(
        readJSON(recovery() + "/still.zoetra/project.json")["output"].toObject()["range_start"].toInteger(),
        0)
        << "the edited project written for the next launch";
  }
}

// An edited untitled project is autosaved into a recovery package as a titled one is saved in
// place: whatever ends the process, a kill included, the next launch reopens it. Names near the
// file system's limit are kept too.
TEST_F(LifecycleExecutable, untitledWorkOutlivesEveryEndingAndTheNextLaunchReopensIt) {
  struct Case {
    const char* name;
    QString title;
    int signal;
  };
  const std::vector<Case> cases = {
      {"SIGKILL after the autosave", "walk", SIGKILL},
      {"a 230-byte name, SIGTERM", QString(230, QChar('c')), SIGTERM},
      {"77 characters of three bytes, SIGKILL", QString(77, QChar(0x3042)), SIGKILL}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(recovery()).removeRecursively();
    const QString picture = home.filePath(c.title + ".png");
    ASSERT_TRUE(QFile::copy(still(), picture));
    testing::TakenInput log(home.filePath(QStringLiteral("taken-%1.log").arg(++row)));
    QProcessEnvironment logged = environment;
    log.logIn(logged);
    launch(first, {picture}, logged, QProcess::ForwardedOutputChannel);
    ASSERT_TRUE(log.waitForReady(c.title));
    const QStringList windows = windowsOf(first.processId());
    ASSERT_EQ(windows.size(), 1);
    ASSERT_NO_FATAL_FAILURE(editIn(windows.first(), log));

    // The package the edit went to, once written: the project is kept where the autosave put it.
    const auto kept = [&] {
      for (const QString& name : QDir(recovery()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (rangeStartIn(recovery() + "/" + name) > 0) return recovery() + "/" + name;
      }
      return QString();
    };
    if (c.signal == SIGKILL) {
      ASSERT_TRUE(waitForX([&] { return !kept().isEmpty(); }, hangBoundMs))
          << "no autosave of the untitled work";
      ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
      ASSERT_TRUE(first.waitForFinished(hangBoundMs));
    } else {
      ASSERT_NO_FATAL_FAILURE(terminate(first));
    }
    const QString package = kept();
    ASSERT_FALSE(package.isEmpty()) << QString::fromUtf8(first.readAllStandardError()).toStdString();
    EXPECT_LE(QFile::encodeName(QFileInfo(package).fileName()).size(), 249);

    testing::TakenInput next(home.filePath(QStringLiteral("taken-%1-next.log").arg(row)));
    QProcessEnvironment nextLogged = environment;
    next.logIn(nextLogged);
    launch(first, {}, nextLogged);
    EXPECT_TRUE(next.waitForReady(QFileInfo(package).completeBaseName())) << "the next launch reopens it";
    endProcesses();
  }
}

// File > Duplicate of a captioned untitled project, then the original deleted from its close
// question: the copy, never changed itself, holds the only work there is. It is autosaved, asked
// about at Quit and kept however the process ends, and the next launch reopens it.
TEST_F(LifecycleExecutable, anUnchangedDuplicateKeepsItsOriginalsWorkOnceTheOriginalIsDeleted) {
  enum class Ending { sigterm, quit, sigkill };
  struct Case {
    const char* name;
    Ending ending;
  };
  const QString copy = recovery() + "/still copy.zoetra";
  const auto captioned = [&] {
    QFile project(copy + "/project.json");
    return project.open(QIODevice::ReadOnly) && project.readAll().contains("MARK-4c");
  };
  int row = 0;
  for (const Case& c : {Case{"SIGTERM", Ending::sigterm}, Case{"Ctrl+Q", Ending::quit},
                        Case{"SIGKILL after the copy's autosave", Ending::sigkill}}) {
    SCOPED_TRACE(c.name);
    QDir(recovery()).removeRecursively();
    testing::TakenInput log(home.filePath(QStringLiteral("taken-duplicate-%1.log").arg(++row)));
    QProcessEnvironment logged = environment;
    log.logIn(logged);
    launch(first, {still()}, logged, QProcess::ForwardedOutputChannel);
    ASSERT_TRUE(log.waitForReady("still"));
    const QString original = windowOf(first, "still");
    ASSERT_FALSE(original.isEmpty());
    xdotool({"windowfocus", "--sync", original});
    xdotool({"key", "ctrl+alt+t"});
    ASSERT_TRUE(log.waitFor({"key-release T"}));
    xdotool({"type", "MARK-4c"});
    ASSERT_TRUE(log.waitFor({"key-release C"}));
    xdotool({"key", "Return"});
    ASSERT_TRUE(log.waitFor({"key-release Return"}));
    ASSERT_NO_FATAL_FAILURE(chooseFromFileMenu(original, "Duplicate", log));
    ASSERT_TRUE(log.waitForReady("still copy"));

    // The original goes, its work deleted from its close question.
    xdotool({"windowfocus", "--sync", original});
    xdotool({"key", "ctrl+w"});
    ASSERT_TRUE(log.waitFor({"key-release W"}));
    xdotool({"key", "Tab"});
    ASSERT_TRUE(log.waitFor({"key-release Tab"}));
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitForX([&] { return windowsOf(first.processId(), "still").isEmpty(); }, hangBoundMs))
        << "Delete closes the original";

    switch (c.ending) {
      case Ending::sigterm:
        ASSERT_NO_FATAL_FAILURE(terminate(first));
        break;
      case Ending::quit: {
        xdotool({"windowfocus", "--sync", windowOf(first, "still copy")});
        xdotool({"key", "ctrl+q"});
        // The question the quit asks; Escape keeps the copy open, and the end then keeps it. A quit
        // that asks nothing ends the process before its key is even released.
        if (log.waitFor({"key-release Q"})) xdotool({"key", "Escape"});
        if (!log.waitFor({"key-release Esc"})) {
          ADD_FAILURE() << "the quit asked nothing";
          ASSERT_TRUE(first.waitForFinished(hangBoundMs));
          break;
        }
        ASSERT_NO_FATAL_FAILURE(terminate(first));
        break;
      }
      case Ending::sigkill:
        EXPECT_TRUE(waitForX(captioned, hangBoundMs)) << "the copy was never autosaved";
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        ASSERT_TRUE(first.waitForFinished(hangBoundMs));
        break;
    }
    EXPECT_TRUE(captioned()) << "the copy's work is gone";

    testing::TakenInput next(home.filePath(QStringLiteral("taken-duplicate-%1-next.log").arg(row)));
    QProcessEnvironment nextLogged = environment;
    next.logIn(nextLogged);
    launch(first, {}, nextLogged);
    EXPECT_TRUE(next.waitForReady("still copy")) << "the next launch reopens the copy";
    endProcesses();
  }
}

// A package whose save in place fails as the process ends keeps its edit in a recovery package,
// and a line on stderr says where.
TEST_F(LifecycleExecutable, anEditedPackageThatCannotBeSavedInPlaceIsKeptAndToldWhere) {
  struct Case {
    const char* name;
    bool mounted;
    QStringList fault;  // a command run as the fault, "%1" the volume
  };
  const std::vector<Case> cases = {
      {"the volume went away", false, {}},
      {"the volume turned read-only", true, {"mount", "-o", "remount,ro", "%1"}},
      {"the volume is full", true, {"sh", "-c", "cat /dev/zero > \"$0/filler\"; true", "%1"}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++row;
    QDir(recovery()).removeRecursively();
    const QString volume = home.filePath(QStringLiteral("volume-%1").arg(row));
    ASSERT_TRUE(QDir().mkpath(volume));
    const auto run = [](const QStringList& command) {
      QProcess tool;
      tool.start(command.first(), command.mid(1));
      return tool.waitForFinished(hangBoundMs) && tool.exitStatus() == QProcess::NormalExit &&
             tool.exitCode() == 0;
    };
    if (c.mounted && !run({"mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", volume})) {
      std::printf("[ %s ] skipped: no tmpfs can be mounted here\n", c.name);
      continue;
    }
    const QString package = volume + "/Trip.zoetra";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));

    testing::TakenInput log(home.filePath(QStringLiteral("taken-volume-%1.log").arg(row)));
    QProcessEnvironment logged = environment;
    log.logIn(logged);
    launch(first, {package}, logged, QProcess::ForwardedOutputChannel);
    ASSERT_TRUE(log.waitForReady("Trip"));
    if (c.fault.isEmpty()) {
      ASSERT_TRUE(QDir(volume).removeRecursively());
    } else {
      QStringList command = c.fault;
      command.replaceInStrings("%1", volume);
      run(command);
    }
    ASSERT_NO_FATAL_FAILURE(editIn(windowOf(first, "Trip"), log));
    ASSERT_NO_FATAL_FAILURE(terminate(first));
    if (c.mounted) run({"umount", "-l", volume});

    const QString kept = recovery() + "/Trip.zoetra";
    EXPECT_GT(rangeStartIn(kept), 0) << "the edit, kept for the next launch";
    const QString errors = QString::fromUtf8(first.readAllStandardError());
    std::fprintf(stderr, "%s", qPrintable(errors));
    EXPECT_TRUE(errors.contains(kept)) << "a line on stderr says where the work went";
  }
}

// A launch whose request the running process meets only as the launch stops waiting: its file
// opens exactly once, in the running process or in the launch, however late the answer comes.
TEST_F(LifecycleExecutable, aLateAnswerNeverLosesTheLaunchsFile) {
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(200, 90, 40));
  ASSERT_TRUE(picture.save(home.filePath("later.png")));
  for (const Channel& channel : channels) {
    for (const int resumeMs : {3700, 4500, 4900, 5500}) {
      SCOPED_TRACE(QStringLiteral("%1, resumed at %2 ms").arg(channel.name).arg(resumeMs).toStdString());
      ASSERT_NO_FATAL_FAILURE(startFirst(channel.sessionBus));
      ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
      QElapsedTimer since;
      since.start();
      launch(second, {still()});
      while (since.elapsed() < resumeMs) QThread::msleep(10);
      ::kill(static_cast<pid_t>(first.processId()), SIGCONT);

      // Either the launch ends, or it shows the file itself.
      ASSERT_TRUE(waitForX(
          [&] { return second.waitForFinished(50) || !windowsOf(second.processId(), "still").isEmpty(); },
          hangBoundMs));
      if (second.state() == QProcess::NotRunning) {
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_FALSE(windowOf(first, "still").isEmpty()) << "the launch ended: the running process opened it";
      } else {
        // The running process takes requests in order: once a later launch's file shows there, the
        // given-up request has been met, and its file must not have opened there too.
        launch(third, {home.filePath("later.png")});
        expectCleanEnd(third);
        EXPECT_FALSE(windowOf(first, "later").isEmpty());
        EXPECT_TRUE(windowsOf(first.processId(), "still").isEmpty()) << "the file is open in the launch only";
      }
      endProcesses();
    }
  }
}

// A recording under way when the process is killed is left in whole fragments: the next launch
// makes the movie of what they hold and opens it, as it opens one finished as the process ended.
TEST_F(LifecycleExecutable, aRecordingUnderWayAtAKillIsOfferedAtTheNextLaunch) {
  ASSERT_NO_FATAL_FAILURE(recordFromTheWindowAlone());
  const QDir recordings(dataFolder() + "/Recordings");
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(hangBoundMs));

  launch(first, {});
  EXPECT_FALSE(windowOf(first, "Screen Recording.*").isEmpty()) << "the next launch opens the movie";
  EXPECT_EQ(recordings.entryList({"*.mov"}, QDir::Files).size(), 1);
  EXPECT_EQ(recordings.entryList({".*"}, QDir::Files | QDir::Hidden).size(), 0) << "no partial file is left";
}

// Quit chosen while a recording runs and an edited untitled project asks its question: however long
// the question waits, the movie ends where Quit was chosen and is offered at the next launch; a quit
// cancelled there records on, the movie going on from where it stood.
TEST_F(LifecycleExecutable, aRecordingEndsWhereQuitWasChosenAndGoesOnWhenTheQuitIsCancelled) {
  struct Row {
    const char* name;
    const char* answerKeys;  // from Save..., which has the focus
    bool cancels;
  };
  // How long the question waits for its answer; the movie's bounds keep half of it as margin.
  constexpr qint64 questionMs = 14000;
  const QDir recordings(dataFolder() + "/Recordings");
  const auto secondsOf = [&](const QString& movie) {
    const auto facts = testing::readMovie(movie.toStdString());
    return facts.framePts.empty() ? 0.0 : double(facts.framePts.back()) * av_q2d(facts.timeBase);
  };

  for (const Row& row : {Row{"Delete answers the question", "Tab Return", false},
                         Row{"Cancel answers the question", "Escape", true}}) {
    SCOPED_TRACE(row.name);
    QDir(recordings.path()).removeRecursively();
    QDir(recovery()).removeRecursively();
    // A log of the row's own: each launch starts its log afresh.
    testing::TakenInput log(home.filePath(QStringLiteral("taken-%1.log").arg(row.cancels)));
    QProcessEnvironment withWindow = environment;
    withWindow.insert("ZOETRA_CAPTURE_WINDOW", "area");
    QString window;
    ASSERT_NO_FATAL_FAILURE(launchEditedStill(log, withWindow, window));
    ASSERT_TRUE(testing::recordAreaThroughTheWindow(first.processId()));
    // The movie began after this (a countdown, then the recorder's start).
    QElapsedTimer sinceTheArea;
    sinceTheArea.start();
    ASSERT_TRUE(waitForX([&] { return partialFragments(recordings) >= 3; }, hangBoundMs));

    xdotool({"windowfocus", "--sync", window});
    const double quitAt = double(sinceTheArea.elapsed()) / 1000;
    xdotool({"key", "ctrl+q"});
    ASSERT_TRUE(log.waitFor({"key-release Q"}));
    QThread::msleep(questionMs);
    // Each key but the last waited for in the log: the last may end the process.
    const QStringList keys = QString(row.answerKeys).split(' ');
    for (qsizetype i = 0; i < keys.size(); ++i) {
      xdotool({"key", keys[i]});
      if (i + 1 < keys.size()) {
        ASSERT_TRUE(log.waitFor({"key-release " + keys[i]}));
      }
    }
    const double margin = double(questionMs) / 2000;

    if (!row.cancels) {
      expectCleanEnd(first);
      const QStringList movies = recordings.entryList({"*.mov"}, QDir::Files);
      ASSERT_EQ(movies.size(), 1) << "the movie is kept";
      const double seconds = secondsOf(recordings.filePath(movies.first()));
      std::printf("[ quit ] at %.1f s after the area, the movie %.1f s long\n", quitAt, seconds);
      EXPECT_GE(seconds, 1.0) << "what was recorded before Quit is kept";
      EXPECT_LT(seconds, quitAt + margin) << "the movie ends where Quit was chosen, not at the answer";
      launch(first, {});
      EXPECT_FALSE(windowOf(first, "Screen Recording.*").isEmpty()) << "the next launch opens the movie";
      terminate(first);
      continue;
    }

    // The quit is off: the recording goes on until the person stops it.
    ASSERT_TRUE(log.waitFor({"key-release Esc"}));
    const qsizetype atTheAnswer = partialFragments(recordings);
    ASSERT_TRUE(waitForX([&] { return partialFragments(recordings) >= atTheAnswer + 3; }, hangBoundMs))
        << "the recording goes on after the cancelled quit";
    const double stoppedAt = double(sinceTheArea.elapsed()) / 1000;
    xdotool({"key", "ctrl+shift+2"});
    EXPECT_FALSE(windowOf(first, "Screen Recording.*").isEmpty()) << "the stopped movie opens";
    const QStringList movies = recordings.entryList({"*.mov"}, QDir::Files);
    ASSERT_EQ(movies.size(), 1);
    const double seconds = secondsOf(recordings.filePath(movies.first()));
    std::printf("[ quit cancelled ] stopped %.1f s after the area, the movie %.1f s long\n", stoppedAt,
                seconds);
    EXPECT_GE(seconds, 2.0) << "what came before and after the question is kept";
    EXPECT_LT(seconds, stoppedAt - double(questionMs) / 1000 + margin) << "the question's wait is not in it";
    EXPECT_EQ(first.state(), QProcess::Running);
    terminate(first);
  }
}

// The process's peak resident memory so far, in MiB, as the kernel counts it; -1 when unread.
qint64 peakResidentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
  }
  return -1;
}

// A package whose caption no person could have made (50 MB of text, as a program writes it): the
// window says so and names the file, soon and in little memory, instead of laying the text out for
// ever; the process goes on answering, and SIGTERM ends it. Its memory is held against the same
// package opened before the caption was written into it: the refusal may cost the bytes read and a
// copy or two of them (under the address checks, freed ones stay held a while), never the gigabytes
// a layout of the text takes; a layout that never ends is caught by the wait's bound.
TEST_F(LifecycleExecutable, aPackageWithACaptionNoPersonCouldWriteIsRefusedNamingTheFile) {
  const QString package = home.filePath("Huge.zoetra");
  ASSERT_NO_FATAL_FAILURE(makePackage(package));
  launch(first, {package}, environment);
  ASSERT_FALSE(windowOf(first, "Huge").isEmpty());
  const qint64 withoutTheCaptionMiB = peakResidentMiB(first.processId());
  ASSERT_NO_FATAL_FAILURE(terminate(first));
  constexpr qint64 captionMiB = 50;
  ASSERT_NO_FATAL_FAILURE(addCaption(package, QString("Lorem ipsum dolor sit amet ").repeated(1'941'748)));

  QElapsedTimer opening;
  opening.start();
  launch(first, {package}, environment, QProcess::ForwardedOutputChannel);
  QString errors;
  ASSERT_TRUE(saysOnStderr(
      first, QStringLiteral("\u201c%1\u201d holds a text of 52427196 characters").arg(package), errors))
      << "never refused:\n"
      << errors.toStdString();
  const qint64 peakMiB = peakResidentMiB(first.processId());
  std::printf(
      "[ 50 MB caption ] refused %lld ms after the launch, peak resident memory %lld MiB (%lld MiB without "
      "the caption)\n",
      static_cast<long long>(opening.elapsed()), static_cast<long long>(peakMiB),
      static_cast<long long>(withoutTheCaptionMiB));
  ASSERT_GT(withoutTheCaptionMiB, 0);
  EXPECT_LT(peakMiB, withoutTheCaptionMiB + 4 * captionMiB)
      << "the refusal held more than a few copies of the text";
  EXPECT_FALSE(windowOf(first, "Huge").isEmpty()) << "the window stays to say why";
  ASSERT_NO_FATAL_FAILURE(terminate(first));
}

// A caption of more characters than any text the application makes is refused as the refusal says,
// however few bytes it takes; one of as many characters as the longest text opens, though each
// character takes two bytes.
TEST_F(LifecycleExecutable, aCaptionIsMeasuredInCharacters) {
  struct Case {
    const char* name;
    QString caption;
    bool refused;
  };
  for (const Case& c : {Case{"130,000 characters", QString(130'000, QChar('x')), true},
                        Case{"32,767 characters of two bytes", QString(32'767, QChar(0xE9)), false}}) {
    SCOPED_TRACE(c.name);
    const QString package = home.filePath("Long.zoetra");
    QDir(package).removeRecursively();
    ASSERT_NO_FATAL_FAILURE(makeCaptionedPackage(package, c.caption));
    testing::TakenInput log(home.filePath(QStringLiteral("taken-caption-%1.log").arg(c.refused)));
    QProcessEnvironment logged = environment;
    log.logIn(logged);
    launch(first, {package}, logged, QProcess::ForwardedOutputChannel);
    if (c.refused) {
      QString errors;
      EXPECT_TRUE(
          saysOnStderr(first,
                       QStringLiteral("\u201c%1\u201d holds a text of 130000 characters; no text Zoetra "
                                      "makes holds more than 32767 characters")
                           .arg(package),
                       errors))
          << "never refused:\n"
          << errors.toStdString();
    } else {
      EXPECT_TRUE(log.waitForReady("Long")) << "a caption a person may write opens";
    }
    ASSERT_NO_FATAL_FAILURE(terminate(first));
  }
}

// A main thread that does not answer, as one stuck in some long work (here held still by a tracer,
// the other threads running on): SIGTERM still ends the process, and every window's work is kept
// as it stood at its last change, where the end would have put it.
TEST_F(LifecycleExecutable, sigtermIsAnsweredWhileTheMainThreadIsStuck) {
  const QString package = home.filePath("Trip.zoetra");
  ASSERT_NO_FATAL_FAILURE(makePackage(package));
  QProcessEnvironment logged = environment;
  taken.logIn(logged);
  launch(first, {still(), package}, logged, QProcess::ForwardedOutputChannel);
  ASSERT_TRUE(taken.waitForReady("still"));
  ASSERT_TRUE(taken.waitForReady("Trip"));
  ASSERT_NO_FATAL_FAILURE(editIn(windowOf(first, "still")));
  ASSERT_NO_FATAL_FAILURE(editIn(windowOf(first, "Trip")));

  const pid_t pid = static_cast<pid_t>(first.processId());
  if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) GTEST_SKIP() << "no tracing here";
  ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, __WALL), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the main thread stands still";
  QElapsedTimer ending;
  ending.start();
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(first.waitForFinished(hangBoundMs)) << "SIGTERM went unanswered";
  std::printf("[ SIGTERM, main thread stuck ] to the end of the process: %lld ms\n",
              static_cast<long long>(ending.elapsed()));
  EXPECT_EQ(first.exitCode(), 0);
  const QString errors = QString::fromUtf8(first.readAllStandardError());
  std::fprintf(stderr, "%s", qPrintable(errors));

  EXPECT_GT(rangeStartIn(package), 0) << "the package saved in place";
  EXPECT_GT(rangeStartIn(recovery() + "/still.zoetra"), 0) << "the untitled project kept for the next launch";
  launch(first, {});
  EXPECT_FALSE(windowOf(first, "still").isEmpty()) << "the next launch reopens it";
}

// A recording finished as the process is ended from outside opens at the next launch, once: the
// launch after that one opens nothing of it, however that one ended.
TEST_F(LifecycleExecutable, aRecordingFinishedAtASignalOpensOnceAtTheNextLaunch) {
  ASSERT_NO_FATAL_FAILURE(recordFromTheWindowAlone());
  const QDir recordings(dataFolder() + "/Recordings");
  ASSERT_NO_FATAL_FAILURE(terminate(first));
  ASSERT_EQ(recordings.entryList({"*.mov"}, QDir::Files).size(), 1) << "the movie is finished";

  launch(first, {});
  EXPECT_FALSE(windowOf(first, "Screen Recording.*").isEmpty()) << "the next launch opens the movie";
  ASSERT_NO_FATAL_FAILURE(terminate(first));

  launch(first, {});
  bool reopened = false;
  ASSERT_TRUE(waitForX([&] {
    reopened = !windowsOf(first.processId(), "Screen Recording.*").isEmpty();
    return reopened || !windowsOf(first.processId(), "Zoetra").isEmpty();
  }));
  EXPECT_FALSE(reopened) << "the movie opened a second time";
  EXPECT_EQ(recordings.entryList({"*.mov"}, QDir::Files).size(), 1) << "the movie itself stays";
}

// SIGTERM while a recording counts down: nothing is recorded yet, and the process ends at once and
// cleanly, leaving nothing it started behind (under the address checks a start left waiting is a
// leak reported at the exit, which fails it). A signal that comes only after the countdown, on a
// slow machine, is tried again.
TEST_F(LifecycleExecutable, sigtermDuringARecordingsCountdownEndsTheProcessCleanly) {
  QProcessEnvironment withWindow = environment;
  withWindow.insert("ZOETRA_CAPTURE_WINDOW", "area");
  QDir recordings(dataFolder() + "/Recordings");
  bool inCountdown = false;
  for (int attempt = 0; attempt < 3 && !inCountdown; ++attempt) {
    SCOPED_TRACE(attempt);
    // A picture's window rather than the start window: the recording is all the process holds.
    launch(first, {still()}, withWindow);
    ASSERT_FALSE(windowOf(first, "still").isEmpty());
    ASSERT_TRUE(testing::recordAreaThroughTheWindow(first.processId()));
    // The panel shows from the countdown's first second.
    ASSERT_FALSE(windowOf(first, "Recording").isEmpty());
    ASSERT_NO_FATAL_FAILURE(terminate(first));
    inCountdown = recordings.entryList({"*.mov"}, QDir::Files).isEmpty();
    for (const QString& movie : recordings.entryList({"*.mov"}, QDir::Files)) recordings.remove(movie);
  }
  EXPECT_TRUE(inCountdown) << "every signal came after the countdown";
}

// A click on the recording panel gives it the keys, as a person expects of a window they clicked:
// a window manager's close (Alt+F4) then goes to the panel, which ends the recording, and not to
// the document window that had the focus before.
TEST_F(LifecycleExecutable, aClickedRecordingPanelTakesTheFocusFromTheDocumentWindow) {
  QProcessEnvironment withWindow = environment;
  withWindow.insert("ZOETRA_CAPTURE_WINDOW", "area");
  QString document;
  ASSERT_NO_FATAL_FAILURE(launchEditedStill(taken, withWindow, document));
  ASSERT_TRUE(testing::recordAreaThroughTheWindow(first.processId()));
  // Past the countdown: the recording is under way when the process is ended.
  ASSERT_TRUE(
      waitForX([&] { return partialFragments(QDir(dataFolder() + "/Recordings")) >= 1; }, hangBoundMs));
  const QString panel = windowOf(first, "Recording");
  ASSERT_FALSE(panel.isEmpty());
  xdotool({"windowfocus", "--sync", document});

  xdotool({"mousemove", "--sync", "--window", panel, "20", "26", "click", "1"});
  const auto focused = [] {
    QProcess tool;
    tool.start("xdotool", {"getwindowfocus"});
    tool.waitForFinished(10000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
  };
  EXPECT_TRUE(waitForX([&] { return focused() == panel; })) << "the clicked panel never took the focus";
  ASSERT_NO_FATAL_FAILURE(terminate(first));
}

// A window manager's close of the recording panel (Alt+F4 once the panel has the keys) ends the
// recording as its Stop button does: the movie is finished whole and opens, and the document window
// behind it stays. Skips where no window manager (openbox) can be started.
TEST_F(LifecycleExecutable, closingTheRecordingPanelFromTheWindowManagerKeepsAndOpensTheMovie) {
  QProcess manager;
  manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  manager.start("openbox", {"--sm-disable"});
  if (!manager.waitForStarted(10000)) GTEST_SKIP() << "no window manager (Debian's openbox package) here";
  const auto endManager = qScopeGuard([&] {
    manager.terminate();
    if (!manager.waitForFinished(10000)) manager.kill();
  });
  const auto managed = [] {
    QProcess tool;
    tool.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput().contains("window id");
  };
  ASSERT_TRUE(waitForX(managed, hangBoundMs)) << "the window manager never took the display";

  QProcessEnvironment withWindow = environment;
  withWindow.insert("ZOETRA_CAPTURE_WINDOW", "area");
  launch(first, {still()}, withWindow);
  const QString document = windowOf(first, "still");
  ASSERT_FALSE(document.isEmpty());
  ASSERT_TRUE(testing::recordAreaThroughTheWindow(first.processId()));
  QElapsedTimer sinceTheArea;
  sinceTheArea.start();
  const QDir recordings(dataFolder() + "/Recordings");
  ASSERT_TRUE(waitForX([&] { return partialFragments(recordings) >= 2; }, hangBoundMs))
      << "the recording is under way";
  const QString panel = windowOf(first, "Recording");
  ASSERT_FALSE(panel.isEmpty());
  const auto focused = [] {
    QProcess tool;
    tool.start("xdotool", {"getwindowfocus"});
    tool.waitForFinished(10000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
  };
  xdotool({"mousemove", "--sync", "--window", panel, "20", "26", "click", "1"});
  ASSERT_TRUE(waitForX([&] { return focused() == panel; })) << "the clicked panel never took the focus";

  xdotool({"key", "alt+F4"});
  const double closedAt = double(sinceTheArea.elapsed()) / 1000;
  EXPECT_FALSE(windowOf(first, "Screen Recording.*").isEmpty()) << "the stopped movie opens";
  const QStringList movies = recordings.entryList({"*.mov"}, QDir::Files);
  ASSERT_EQ(movies.size(), 1);
  const auto facts = testing::readMovie(recordings.filePath(movies.first()).toStdString());
  ASSERT_GE(facts.framePts.size(), 2u) << "the movie holds what was recorded";
  const double seconds = double(facts.framePts.back()) * av_q2d(facts.timeBase);
  std::printf("[ closed ] %.1f s after the area, the movie %.1f s long\n", closedAt, seconds);
  // A recording left running would end only at its limit, a minute in.
  EXPECT_LT(seconds, closedAt + 15) << "the recording ran on past the close";
  EXPECT_EQ(recordings.entryList({".*"}, QDir::Files | QDir::Hidden).size(), 0) << "no partial file is left";
  EXPECT_FALSE(windowsOf(first.processId(), "still").isEmpty()) << "the document window stays";
  EXPECT_EQ(first.state(), QProcess::Running);
  terminate(first);
}

// The LD_PRELOAD list that puts `library` into the executable. gcc's AddressSanitizer runtime is a
// shared library that refuses to start unless it comes first in that list; where this test process
// runs on one, the executable (built in the same tree) does too, and it goes first.
QByteArray preloading(const QByteArray& library) {
  QByteArray runtime;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const QByteArray name(info->dlpi_name);
        if (!name.contains("/libasan.so")) return 0;
        *static_cast<QByteArray*>(found) = name;
        return 1;
      },
      &runtime);
  return runtime.isEmpty() ? library : runtime + ':' + library;
}

TEST_F(LifecycleExecutable, aRecordingRefusedForDiskSpaceWithNoWindowLeftIsToldAndTheProcessStays) {
  // The data folder as on a volume with 64 MiB free: the file system's own answer for it, its free
  // counts cut down in the process, so the test runs on machines where nothing can be mounted.
  const QString data = home.filePath(".virovadivirur");
  ASSERT_TRUE(QDir().mkpath(data));
  QProcessEnvironment withWindow = environment;
  withWindow.insert("ZOETRA_CAPTURE_WINDOW", "area");
  withWindow.insert("ZOETRA_TEST_SMALL_VOLUME", data);
  withWindow.insert("LD_PRELOAD", QString::fromLocal8Bit(preloading(ZT_SMALL_VOLUME)));
  launch(first, {}, withWindow);
  // The person closes the start window and records from the New Recording window alone.
  const QString start = windowOf(first, "Zoetra");
  ASSERT_FALSE(start.isEmpty());
  ASSERT_FALSE(windowOf(first, "New Recording").isEmpty());
  xdotool({"windowfocus", "--sync", start});
  xdotool({"key", "Escape"});
  ASSERT_TRUE(waitForX([&] { return windowsOf(first.processId(), "Zoetra").isEmpty(); }, hangBoundMs));
  ASSERT_TRUE(testing::recordAreaThroughTheWindow(first.processId(), true));

  const QString alert = windowOf(first, "The recording didn't work");
  ASSERT_FALSE(alert.isEmpty()) << "the refusal is told in a window of its own";
  EXPECT_EQ(first.state(), QProcess::Running);
  // Read, it goes, and with it the last window.
  xdotool({"windowfocus", "--sync", alert});
  xdotool({"key", "Return"});
  expectCleanEnd(first);
}

}  // namespace
}  // namespace zoetra
