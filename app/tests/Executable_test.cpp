// Tests of the zoetra executable under the offscreen platform: it launches, outlives its windows
// and ends with status 0 on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace zoetra {
namespace {

TEST(ZoetraExecutable, EndsWithStatusZeroOnSigterm) {
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("HOME", home.path());
  environment.insert("XDG_DATA_HOME", home.filePath("share"));
  environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
  environment.insert("ZOETRA_ONBOARDING", "off");
  environment.insert("QT_LOGGING_RULES", "com.virovadivirur.zoetra.app.info=true");
  QProcess zoetra;
  zoetra.setProcessEnvironment(environment);
  zoetra.setProcessChannelMode(QProcess::SeparateChannels);
  zoetra.setReadChannel(QProcess::StandardError);
  zoetra.start(ZT_ZOETRA_EXECUTABLE, {home.filePath("missing.mov")});
  ASSERT_TRUE(zoetra.waitForStarted(10000));

  QByteArray log;
  const QDeadlineTimer deadline(60000);
  while (!log.contains("launched") && zoetra.state() == QProcess::Running && !deadline.hasExpired()) {
    if (zoetra.waitForReadyRead(1000)) log += zoetra.readAllStandardError();
  }
  if (!log.contains("launched")) zoetra.kill();
  ASSERT_TRUE(log.contains("launched")) << log.toStdString();

  ::kill(static_cast<pid_t>(zoetra.processId()), SIGTERM);
  ASSERT_TRUE(zoetra.waitForFinished(30000));
  log += zoetra.readAllStandardError();
  EXPECT_EQ(zoetra.exitStatus(), QProcess::NormalExit) << log.toStdString();
  EXPECT_EQ(zoetra.exitCode(), 0) << log.toStdString();
}

}  // namespace
}  // namespace zoetra
