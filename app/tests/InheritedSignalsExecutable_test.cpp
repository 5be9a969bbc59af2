// The zoetra executable started with signals ignored, on a real X server: a hang-up ignored under
// nohup and an interrupt ignored in a shell's background job (`bash -c 'zoetra &'`) stay ignored,
// so the terminal's Ctrl+C or its closing leaves the process running. Skips without DISPLAY.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsOf;

constexpr int hangBoundMs = 60000;

// The signals `pid` ignores, from the kernel's view of it.
sigset_t ignoredBy(qint64 pid) {
  sigset_t set;
  sigemptyset(&set);
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return set;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigIgn:")) continue;
    const unsigned long long mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
    for (int signal = 1; signal < 64; ++signal) {
      if (mask & (1ULL << (signal - 1))) sigaddset(&set, signal);
    }
  }
  return set;
}

TEST(InheritedSignalsExecutable, ASignalIgnoredAtStartStaysIgnored) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  QTemporaryDir home;
  QProcessEnvironment environment = testing::personEnvironment(home.path());
  // No bus and no runtime folder: a second launch reaches the first over its socket.
  environment.remove("XDG_RUNTIME_DIR");
  QTemporaryDir temporary;
  environment.insert("TMPDIR", temporary.path());
  ASSERT_NO_FATAL_FAILURE(testing::writeReturningPersonSettings(home.path()));
  ASSERT_TRUE(testing::writeStill(home.filePath("still.png")));

  struct Case {
    const char* name;
    std::vector<int> ignored;
  };
  const Case cases[] = {{"nohup", {SIGHUP}}, {"a background job", {SIGINT}}, {"both", {SIGHUP, SIGINT}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    const std::vector<int> ignored = c.ignored;
    first.setChildProcessModifier([ignored] {
      for (const int signal : {SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
      for (const int signal : ignored) ::signal(signal, SIG_IGN);
    });
    first.start(ZT_ZOETRA_EXECUTABLE, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitForX([&] { return !windowsOf(first.processId(), "Zoetra").isEmpty(); }, hangBoundMs));
    const sigset_t now = ignoredBy(first.processId());
    for (const int signal : ignored) EXPECT_EQ(sigismember(&now, signal), 1) << "signal " << signal;

    for (const int signal : ignored) ::kill(static_cast<pid_t>(first.processId()), signal);
    // A later launch hands its file to the first only while the first runs: a signal taken as a
    // quit would have ended it by then, and the launch would open the file itself.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(home.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(ZT_ZOETRA_EXECUTABLE, {"still.png"});
    ASSERT_TRUE(second.waitForFinished(hangBoundMs)) << "the second launch kept running";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForX([&] { return !windowsOf(first.processId(), "still").isEmpty(); }, hangBoundMs))
        << "the first process, still running, took the file";
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(10000);
    if (second.state() != QProcess::NotRunning) second.kill();
    second.waitForFinished(10000);
  }
}

}  // namespace
}  // namespace zoetra
