// The zoetra executable's life on a real X server, run as a person's launches are (no automation
// variables, a fresh home, a session bus of the test's own or none): a second launch hands its files
// to the first and ends, an automation run keeps to itself, closing the last window ends the
// process, and SIGTERM keeps every edit without asking. Skips without DISPLAY.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsOf;
using testing::xdotool;

// Hangs only: every step the product promises in seconds gets a minute here.
constexpr int hangBoundMs = 60000;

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

  void TearDown() override {
    for (QProcess* process : {&first, &second}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
    if (bus.state() != QProcess::NotRunning) {
      bus.kill();
      bus.waitForFinished(10000);
    }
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
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(10000)) << "dbus-daemon (Debian's dbus-daemon package) is missing";
    QByteArray address;
    const QDeadlineTimer deadline(hangBoundMs);
    while (!address.contains('\n') && !deadline.hasExpired()) {
      bus.waitForReadyRead(1000);
      address += bus.readAllStandardOutput();
    }
    ASSERT_TRUE(address.contains('\n'));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
  }

  void launch(QProcess& process, const QStringList& arguments, const QProcessEnvironment& with) {
    process.setProcessEnvironment(with);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(ZT_ZOETRA_EXECUTABLE, arguments);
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
  void editIn(const QString& window) {
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "shift+o"});
    ASSERT_TRUE(taken.waitFor({"key-release O"}));
    xdotool({"key", "i"});
    ASSERT_TRUE(taken.waitFor({"key-release I"}));
  }

  QString still() const { return home.filePath("still.png"); }

  QTemporaryDir home;
  QTemporaryDir runtime;
  testing::TakenInput taken{home.filePath("taken.log")};
  QProcessEnvironment environment;
  QProcess bus;
  QProcess first;
  QProcess second;
};

TEST_F(LifecycleExecutable, aSecondLaunchHandsItsFileToTheFirstAndEnds) {
  struct Case {
    const char* name;
    bool sessionBus;
  };
  for (const Case& c : {Case{"session bus", true}, Case{"local socket", false}}) {
    SCOPED_TRACE(c.name);
    environment = personEnvironment();
    if (c.sessionBus) {
      ASSERT_NO_FATAL_FAILURE(startBus());
    }
    launch(first, {});
    ASSERT_FALSE(windowOf(first, "Zoetra").isEmpty()) << "the first launch's start window";

    QElapsedTimer handOff;
    handOff.start();
    second.setWorkingDirectory(home.path());
    launch(second, {"still.png"});
    expectCleanEnd(second);
    ASSERT_FALSE(windowOf(first, "still").isEmpty()) << "the file's window, in the first process";
    std::printf("[ hand-off over the %s ] second launch to the file's window in the first: %lld ms\n", c.name,
                static_cast<long long>(handOff.elapsed()));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(10000);
    if (c.sessionBus) {
      bus.kill();
      bus.waitForFinished(10000);
    }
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

TEST_F(LifecycleExecutable, closingTheLastWindowEndsTheProcess) {
  launch(first, {});
  const QString start = windowOf(first, "Zoetra");
  ASSERT_FALSE(start.isEmpty());
  xdotool({"windowfocus", "--sync", start});
  xdotool({"key", "Escape"});
  expectCleanEnd(first);
}

TEST_F(LifecycleExecutable, sigtermKeepsAnEditedPackageAndAnEditedUntitledProject) {
  // A package the executable makes itself, in an automation run of its own.
  const QString package = home.filePath("Trip.zoetra");
  QProcessEnvironment making = environment;
  making.insert("QT_QPA_PLATFORM", "offscreen");
  making.insert("ZOETRA_OPEN", still());
  making.insert("ZOETRA_SAVE_PROJECT", package);
  making.insert("ZOETRA_EXPORT_PROBE", home.filePath("made.gif"));
  launch(first, {}, making);
  ASSERT_TRUE(first.waitForFinished(hangBoundMs));
  ASSERT_EQ(first.exitCode(), 0);
  ASSERT_EQ(readJSON(package + "/project.json")["output"].toObject()["range_start"].toInteger(-1), 0);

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
  const QString recovered = home.filePath(".virovadivirur/zoetra/data/Recovery/still.zoetra");
  EXPECT_GT(readJSON(recovered + "/project.json")["output"].toObject()["range_start"].toInteger(), 0)
      << "the untitled project written for the next launch";

  launch(first, {});
  EXPECT_FALSE(windowOf(first, "still").isEmpty()) << "the next launch reopens it";
}

}  // namespace
}  // namespace zoetra
