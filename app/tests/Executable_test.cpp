// Tests of the zoetra executable under the offscreen platform: it launches, outlives its windows
// and ends with status 0 on SIGTERM; its command line answers help and the version without a
// display, refuses options it does not know (with or without a display), and opens whatever follows "--" as
// files.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

namespace zoetra {
namespace {

// A launch in a home folder of its own, on the offscreen platform, whose log says when it launched.
struct Launch {
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QProcess zoetra;
  QByteArray log;

  Launch() {
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("share"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("ZOETRA_ONBOARDING", "off");
    environment.insert("QT_LOGGING_RULES", "com.virovadivirur.zoetra.app.info=true");
  }
  void start(const QStringList& arguments) {
    zoetra.setProcessEnvironment(environment);
    zoetra.setProcessChannelMode(QProcess::SeparateChannels);
    zoetra.setReadChannel(QProcess::StandardError);
    zoetra.start(ZT_ZOETRA_EXECUTABLE, arguments);
    ASSERT_TRUE(zoetra.waitForStarted(10000));
  }
  // Whether the launch got as far as its first window; kills it when it did not.
  bool launched() {
    const QDeadlineTimer deadline(60000);
    while (!log.contains("launched") && zoetra.state() == QProcess::Running && !deadline.hasExpired()) {
      if (zoetra.waitForReadyRead(1000)) log += zoetra.readAllStandardError();
    }
    if (!log.contains("launched")) zoetra.kill();
    return log.contains("launched");
  }
  void terminate() {
    ::kill(static_cast<pid_t>(zoetra.processId()), SIGTERM);
    ASSERT_TRUE(zoetra.waitForFinished(30000));
    log += zoetra.readAllStandardError();
  }
};

TEST(ZoetraExecutable, EndsWithStatusZeroOnSigterm) {
  Launch launch;
  launch.start({launch.home.filePath("missing.mov")});
  ASSERT_TRUE(launch.launched()) << launch.log.toStdString();
  launch.terminate();
  EXPECT_EQ(launch.zoetra.exitStatus(), QProcess::NormalExit) << launch.log.toStdString();
  EXPECT_EQ(launch.zoetra.exitCode(), 0) << launch.log.toStdString();
}

TEST(ZoetraExecutable, HelpAndVersionNeedNoDisplayAndUnknownOptionsAreRefused) {
  struct Case {
    QStringList arguments;
    bool display;
    int status;
    QByteArray out;  // the start of standard output
    QByteArray error;
  };
  const std::vector<Case> cases = {
      {{"--help"}, false, 0, "Usage: zoetra [OPTION...] [FILE...]\n", ""},
      {{"clip.mov", "-h"}, false, 0, "Usage: zoetra [OPTION...] [FILE...]\n", ""},
      {{"--version"}, false, 0, "Zoetra 0.1.0\n", ""},
      {{"--frobnicate", "clip.mov"},
       true,
       2,
       "",
       "zoetra: unknown option '--frobnicate'\nTry 'zoetra --help' for more information.\n"},
      // Refused before Qt would look for the display it cannot open.
      {{"--x"}, false, 2, "", "zoetra: unknown option '--x'\nTry 'zoetra --help' for more information.\n"},
      {{"-style", "fusion", "--x"}, false, 2, "", "zoetra: unknown option '--x'\n"},
  };
  for (const Case& c : cases) {
    Launch launch;
    if (!c.display) {
      // The X platform without a display: anything that tried to show a window would fail.
      launch.environment.insert("QT_QPA_PLATFORM", "xcb");
      launch.environment.remove("DISPLAY");
      launch.environment.remove("WAYLAND_DISPLAY");
    }
    launch.start(c.arguments);
    const std::string shown = c.arguments.join(' ').toStdString();
    if (!launch.zoetra.waitForFinished(60000)) {
      launch.zoetra.kill();
      launch.zoetra.waitForFinished();
      ADD_FAILURE() << shown << ": still running";
      continue;
    }
    EXPECT_EQ(launch.zoetra.exitStatus(), QProcess::NormalExit) << shown;
    EXPECT_EQ(launch.zoetra.exitCode(), c.status) << shown;
    const QByteArray out = launch.zoetra.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith(c.out)) << shown << ": " << out.toStdString();
    if (c.out.startsWith("Usage")) {
      EXPECT_TRUE(out.contains("--version")) << shown << ": the options are listed";
    }
    const QByteArray error = launch.zoetra.readAllStandardError();
    if (c.error.isEmpty()) {
      EXPECT_TRUE(error.isEmpty()) << shown << ": " << error.toStdString();
    } else {
      EXPECT_TRUE(error.contains(c.error)) << shown << ": " << error.toStdString();
    }
  }
}

// A launch that finds no display says so, naming the variables that give one, and ends with 1; an
// automation run on a platform that needs none goes on.
TEST(ZoetraExecutable, ALaunchWithoutADisplaySaysSoAndEndsWithOne) {
  struct Case {
    const char* name;
    std::optional<QString> platform;  // none: the build's default
    std::optional<QString> display;   // DISPLAY; WAYLAND_DISPLAY is never set
  };
  const Case cases[] = {
      {"the default platform, no display named", std::nullopt, std::nullopt},
      {"X named, no display named", QStringLiteral("xcb"), std::nullopt},
      {"a display named that nothing serves", std::nullopt, QStringLiteral(":93")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.environment.remove("QT_QPA_PLATFORM");
    if (c.platform) launch.environment.insert("QT_QPA_PLATFORM", *c.platform);
    launch.environment.remove("DISPLAY");
    launch.environment.remove("WAYLAND_DISPLAY");
    if (c.display) launch.environment.insert("DISPLAY", *c.display);
    launch.start({launch.home.filePath("city.mp4")});
    if (!launch.zoetra.waitForFinished(60000)) {
      launch.zoetra.kill();
      launch.zoetra.waitForFinished();
      ADD_FAILURE() << "still running";
      continue;
    }
    const QString error = QString::fromLocal8Bit(launch.zoetra.readAllStandardError());
    EXPECT_EQ(launch.zoetra.exitStatus(), QProcess::NormalExit) << error.toStdString();
    EXPECT_EQ(launch.zoetra.exitCode(), 1) << error.toStdString();
    EXPECT_TRUE(error.contains("no display could be opened")) << error.toStdString();
    EXPECT_TRUE(error.contains("DISPLAY") && error.contains("WAYLAND_DISPLAY")) << error.toStdString();
    EXPECT_FALSE(error.contains("Reinstalling")) << error.toStdString();
  }

  // The offscreen platform needs no display: an automation run opens and exports there.
  Launch automated;
  automated.environment.remove("DISPLAY");
  automated.environment.remove("WAYLAND_DISPLAY");
  QImage still(64, 48, QImage::Format_RGB32);
  still.fill(Qt::darkCyan);
  ASSERT_TRUE(still.save(automated.home.filePath("still.png")));
  const QString probe = automated.home.filePath("out.gif");
  automated.environment.insert("ZOETRA_OPEN", automated.home.filePath("still.png"));
  automated.environment.insert("ZOETRA_EXPORT_PROBE", probe);
  automated.start({});
  ASSERT_TRUE(automated.zoetra.waitForFinished(300000));
  EXPECT_EQ(automated.zoetra.exitCode(), 0);
  EXPECT_TRUE(QFile::exists(probe));
}

TEST(ZoetraExecutable, NamesAfterTheEndOfOptionsAreFiles) {
  Launch launch;
  // A project package whose name looks like an option; opening it notes it among the recent files.
  const QDir home(launch.home.path());
  ASSERT_TRUE(home.mkpath("-x.zoetra"));
  QFile project(home.filePath("-x.zoetra/project.json"));
  ASSERT_TRUE(project.open(QIODevice::WriteOnly));
  project.write("{}");
  project.close();
  launch.zoetra.setWorkingDirectory(home.path());
  launch.start({"--", "-x.zoetra"});
  ASSERT_TRUE(launch.launched()) << launch.log.toStdString();
  QFile recent(home.filePath("share/recently-used.xbel"));
  const QDeadlineTimer deadline(60000);
  bool noted = false;
  while (!noted && !deadline.hasExpired() && launch.zoetra.state() == QProcess::Running) {
    if (recent.open(QIODevice::ReadOnly)) {
      noted = recent.readAll().contains(QUrl::fromLocalFile(home.filePath("-x.zoetra")).toEncoded());
      recent.close();
    }
    if (!noted && launch.zoetra.waitForReadyRead(200)) launch.log += launch.zoetra.readAllStandardError();
  }
  EXPECT_TRUE(noted) << "the package after \"--\" was opened";
  EXPECT_TRUE(launch.zoetra.readAllStandardOutput().isEmpty());
  launch.terminate();
  EXPECT_EQ(launch.zoetra.exitCode(), 0) << launch.log.toStdString();
}

}  // namespace
}  // namespace zoetra
