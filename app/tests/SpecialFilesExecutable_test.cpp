// The zoetra executable given a file that never answers, on a real X server: a pipe named like a
// picture or a movie is refused unread, the other files of the launch open, and SIGTERM still ends
// the process at once with the other windows' work kept. Skips without DISPLAY.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsOf;

constexpr int hangBoundMs = 60000;

TEST(SpecialFilesExecutable, APipeAmongTheFilesHoldsNeitherTheWindowsNorTheEnd) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  QTemporaryDir home;
  QTemporaryDir runtime;
  QProcessEnvironment environment = testing::personEnvironment(home.path());
  environment.insert("XDG_RUNTIME_DIR", runtime.path());
  ASSERT_NO_FATAL_FAILURE(testing::writeReturningPersonSettings(home.path()));
  ASSERT_TRUE(testing::writeStill(home.filePath("still.png")));

  // A picture is read as it opens, a movie is probed on worker threads: both wait on a pipe for
  // ever without a writer.
  for (const char* name : {"pipe.png", "pipe.mp4"}) {
    SCOPED_TRACE(name);
    const QString pipe = home.filePath(name);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    testing::TakenInput log(home.filePath(QStringLiteral("taken-%1.log").arg(name)));
    QProcessEnvironment logged = environment;
    log.logIn(logged);
    QProcess run;
    run.setProcessEnvironment(logged);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
    run.start(ZT_ZOETRA_EXECUTABLE, {pipe, home.filePath("still.png")});
    ASSERT_TRUE(run.waitForStarted(10000));
    EXPECT_TRUE(log.waitForReady("still")) << "the launch's other file";
    EXPECT_TRUE(waitForX([&] { return !windowsOf(run.processId(), "still").isEmpty(); }, hangBoundMs));

    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    EXPECT_TRUE(run.waitForFinished(hangBoundMs)) << "SIGTERM did not end the process";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    if (run.state() != QProcess::NotRunning) {
      run.kill();
      run.waitForFinished(10000);
    }
    QFile::remove(pipe);
  }
}

}  // namespace
}  // namespace zoetra
