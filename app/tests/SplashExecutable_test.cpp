// The zoetra executable's splash on a real X server: freeze mode's window record names a mapped
// window, and freeze values that are not finite numbers give a timed splash without a record.
// Skips without DISPLAY.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsNamed;
using testing::windowsOf;

class SplashExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  }
  void TearDown() override {
    if (zoetra.state() != QProcess::NotRunning) {
      zoetra.kill();
      zoetra.waitForFinished(10000);
    }
  }

  void launch(const QString& splash) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("share"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("ZOETRA_ONBOARDING", "off");
    environment.insert("ZOETRA_SPLASH", splash);
    environment.insert("ZOETRA_SPLASH_WINDOW", record());
    for (const char* name : {"ZOETRA_DATA_ROOT", "ZOETRA_MEASURE", "ZOETRA_OPEN"}) environment.remove(name);
    zoetra.setProcessEnvironment(environment);
    zoetra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zoetra.start(ZT_ZOETRA_EXECUTABLE, {});
    ASSERT_TRUE(zoetra.waitForStarted(10000));
  }

  QString record() const { return home.filePath("splash-window"); }

  QTemporaryDir home;
  QProcess zoetra;
};

TEST_F(SplashExecutable, frozenSplashRecordsItsMappedWindow) {
  const std::pair<QString, QByteArray> cases[] = {{"freeze:0.6", "0.6"}, {"freeze:1", "1.0"}};
  for (const auto& [value, time] : cases) {
    SCOPED_TRACE(value.toStdString());
    QFile::remove(record());
    launch(value);
    ASSERT_TRUE(waitForX([&] { return QFile::exists(record()); }));
    QFile file(record());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3) << "two lines, each ended";
    EXPECT_EQ(lines[1], time);
    EXPECT_TRUE(lines[2].isEmpty());
    const QString id = QString::fromLatin1(lines[0]);
    EXPECT_TRUE(waitForX([&] { return windowsNamed("Zoetra Splash").contains(id); })) << "a mapped window";
    zoetra.kill();
    zoetra.waitForFinished(10000);
  }
}

TEST_F(SplashExecutable, freezeValuesThatAreNotNumbersGiveATimedSplash) {
  for (const char* value : {"freeze:abc", "freeze:nan", "freeze:inf"}) {
    SCOPED_TRACE(value);
    QFile::remove(record());
    launch(QString::fromLatin1(value));
    // The timed splash grows into the start window after its hold. Only this run's windows count:
    // the last run's, killed, may still be on the server.
    const qint64 pid = zoetra.processId();
    ASSERT_TRUE(waitForX([pid] { return !windowsOf(pid, "Zoetra").isEmpty(); }));
    EXPECT_FALSE(QFile::exists(record()));
    // Turning the splash into a normal window gives the widget a new native window: the splash's
    // own is gone soon after the start window maps, not always before.
    EXPECT_TRUE(waitForX([pid] { return windowsOf(pid, "Zoetra Splash").isEmpty(); }))
        << "the splash became the start window";
    zoetra.kill();
    zoetra.waitForFinished(10000);
    EXPECT_TRUE(waitForX([pid] { return windowsOf(pid).isEmpty(); })) << "the killed run's windows stay";
  }
}

}  // namespace
}  // namespace zoetra
