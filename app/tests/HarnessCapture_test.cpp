// The New Recording window end to end: ZOETRA_CAPTURE_WINDOW opens it on the source it names and a
// window snapshot writes it; on a real X server, Return, a drag and Return again record an area
// into "Recordings" for the stored length.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>

#include "Base/DefaultsStore.h"
#include "Base/ZoetraDefaults.h"
#include "Capture/CaptureSettings.h"
#include "Capture/DiskGuard.h"
#include "Support/MovieReader.h"
#include "XServerKit.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::ZoetraRun;

json sidecar(const QString& png) {
  QFile file(png + ".json");
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return json::parse(file.readAll().toStdString(), nullptr, false);
}

// The recording settings of a defaults suite of the run.
void storeSettings(ZoetraRun& run, const char* suite, const CaptureSettings& settings) {
  QDir().mkpath(run.path("config"));
  DefaultsStore store(ZoetraDefaults::domainFile(run.path("config"), QString::fromLatin1(suite)));
  settings.save(store);
  store.flush();
}

TEST(HarnessCapture, TheWindowOpensOnTheSourceItNamesAndNoneForOtherText) {
  for (const char* theme : {"zoetra-light", "zoetra-dark"}) {
    SCOPED_TRACE(theme);
    ZoetraRun run;
    const QString png = run.path("capture.png");
    run.environment.insert("ZOETRA_SPLASH", "off");
    run.environment.insert("ZOETRA_THEME", theme);
    run.environment.insert("ZOETRA_CAPTURE_WINDOW", "camera");
    run.environment.insert("ZOETRA_SNAPSHOT_WINDOW", "New Recording");
    run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
    ASSERT_EQ(run.finish(), 0);
    EXPECT_EQ(sidecar(png)["captured"], "New Recording") << sidecar(png).dump();
    EXPECT_EQ(QImage(png).size(), QSize(440, 580));
    const QString artefact = QStringLiteral(ZT_ARTEFACTS_DIR "/capture-window-%1.png").arg(theme);
    QFile::remove(artefact);
    QFile::copy(png, artefact);
  }

  ZoetraRun run;
  const QString png = run.path("screen.png");
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_CAPTURE_WINDOW", "screen");
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  ASSERT_EQ(run.finish(), 0);
  const json written = sidecar(png);
  ASSERT_TRUE(written.is_object());
  EXPECT_NE(written["captured"], "New Recording");
  EXPECT_EQ(written["visible_windows"].dump().find("New Recording"), std::string::npos) << written.dump();
}

// The length of the movie's video stream as ffprobe reads it from the file; -1 when it cannot.
double probedSeconds(const QString& movie) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=duration", "-of",
                          "default=noprint_wrappers=1:nokey=1", movie});
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return -1;
  bool ok = false;
  const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
  return ok ? seconds : -1;
}

// What the recorder counted of the movie it finished, from the line it logs: frames grabbed, handed
// to the encoder, and dropped at capture.
struct Counted {
  int64_t grabbed = -1, encoded = -1, dropped = -1;
};
QString textOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
Counted countedIn(const QString& log) {
  static const QRegularExpression line(
      QStringLiteral("recording finished: (\\d+) frames grabbed, (\\d+) encoded, (\\d+) dropped"));
  const QRegularExpressionMatch match = line.match(textOf(log));
  if (!match.hasMatch()) return {};
  return {match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3).toLongLong()};
}

// Starts recording an area of 300 by 200 through the New Recording window and the area selector,
// with the stored maximum length of `seconds`; false when it could not be started.
bool startRecordingAnArea(ZoetraRun& run, int seconds) {
  CaptureSettings settings;
  settings.countdown = false;
  settings.maxDuration = seconds;
  settings.highlightsClicks = false;
  settings.showsCursor = false;
  storeSettings(run, "capture-e2e", settings);
  run.environment.insert("QT_QPA_PLATFORM", "xcb");
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_ONBOARDING", "off");
  run.environment.insert("ZOETRA_DATA_ROOT", run.path("data"));
  run.environment.insert("ZOETRA_DEFAULTS_SUITE", "capture-e2e");
  run.environment.insert("ZOETRA_CAPTURE_WINDOW", "area");
  run.start();
  return testing::recordAreaThroughTheWindow(run.zoetra.processId());
}

QDir recordingsOf(const ZoetraRun& run) { return QDir(run.path("data/Application Support/Recordings")); }

// The finished movie in "Recordings", waited for; empty when none came. The movie is written under
// a hidden name and moved into place when finished.
QString finishedMovie(const ZoetraRun& run) {
  const QDir recordings = recordingsOf(run);
  QString movie;
  if (!testing::waitForX([&] {
        const QStringList found = recordings.entryList({"Screen Recording *.mov"}, QDir::Files);
        if (!found.isEmpty()) movie = recordings.filePath(found.first());
        return !movie.isEmpty();
      })) {
    ADD_FAILURE() << "no recording in " << recordings.path().toStdString();
  }
  return movie;
}

// Records an area of 300 by 200 for the stored maximum length of `seconds`; the movie left in
// "Recordings", empty when none came.
QString recordAnArea(ZoetraRun& run, int seconds) {
  if (!startRecordingAnArea(run, seconds)) return {};
  return finishedMovie(run);
}

TEST(HarnessCaptureX11, ReturnADragAndReturnRecordAnAreaForTheStoredLength) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  for (const int seconds : {2, 3}) {
    SCOPED_TRACE(seconds);
    ZoetraRun run;
    // Recording refuses to start on a nearly full disk, as it should; a machine whose build trees
    // filled it cannot show the rest.
    if (DiskGuard::shouldStop(DiskGuard::freeBytes(run.home.path()))) {
      GTEST_SKIP() << "under " << DiskGuard::minimumFree << " bytes free where the recording would go";
    }
    const QString movie = recordAnArea(run, seconds);
    ASSERT_FALSE(movie.isEmpty());
    const auto facts = ::zoetra::testing::readMovie(movie.toStdString());
    EXPECT_EQ(facts.width, 300);
    EXPECT_EQ(facts.height, 200);
    // The movie's own times decide its length: the stored seconds within one frame at 30 per second.
    const double length = probedSeconds(movie);
    std::cout << "recorded " << seconds << " s: " << length << " s\n";
    EXPECT_NEAR(length, seconds, 1.0 / 30 + 1e-6);
    run.zoetra.kill();
    run.zoetra.waitForFinished(10000);
  }
}

TEST(HarnessCaptureX11, TheSessionsEndDuringARecordingFinishesItsMovie) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  struct Case {
    const char* name;
    std::vector<int> sent;
  };
  // The session's end sends SIGTERM and at once SIGHUP; a closed terminal SIGHUP alone.
  for (const Case& c : {Case{"SIGTERM", {SIGTERM}}, Case{"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}},
                        Case{"SIGHUP", {SIGHUP}}}) {
    SCOPED_TRACE(c.name);
    ZoetraRun run;
    if (DiskGuard::shouldStop(DiskGuard::freeBytes(run.home.path()))) {
      GTEST_SKIP() << "under " << DiskGuard::minimumFree << " bytes free where the recording would go";
    }
    // As from a terminal, whatever this test inherited.
    run.zoetra.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
    const QString log = run.path("stderr.log");
    run.errorLog = log;
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    ASSERT_TRUE(startRecordingAnArea(run, 60));
    // The movie is made, hidden, just before its first frame: the recording runs from about then.
    const QDir recordings = recordingsOf(run);
    QStringList partial;
    ASSERT_TRUE(testing::waitForX([&] {
      return !(partial = recordings.entryList({".Screen Recording*"}, QDir::Files | QDir::Hidden)).isEmpty();
    })) << "the recording never began";
    // When the file system made the movie's file, however late this test saw it (none where the
    // file system keeps no birth time).
    const QDateTime made = QFileInfo(recordings.filePath(partial.first())).birthTime();
    // The recording's own length, for the movie to show.
    QThread::sleep(3);
    // The recording began after the launch, so a movie that stops at the signal is shorter than
    // this; one that ran on after it (to the stored 60 s, say) is longer.
    const double untilSignal = sinceLaunch.elapsed() / 1000.0;
    const QDateTime signalled = QDateTime::currentDateTimeUtc();
    for (const int signal : c.sent) ::kill(static_cast<pid_t>(run.zoetra.processId()), signal);
    ASSERT_TRUE(run.zoetra.waitForFinished(60000));
    EXPECT_EQ(run.zoetra.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.zoetra.exitCode(), 0) << textOf(log).toStdString();

    const QStringList movies = recordings.entryList({"Screen Recording *.mov"}, QDir::Files);
    ASSERT_EQ(movies.size(), 1) << "the movie is finished and moved into place:\n"
                                << textOf(log).toStdString();
    const QString movie = recordings.filePath(movies.first());
    const auto facts = ::zoetra::testing::readMovie(movie.toStdString());
    EXPECT_EQ(facts.width, 300);
    EXPECT_EQ(facts.height, 200);
    // A loaded machine drops frames in between, so their number follows the machine, not the
    // length; what the recorder counted does not: every frame it grabbed reaches the file and
    // decodes, and every frame time up to the movie's last was grabbed or counted as dropped.
    const Counted counted = countedIn(log);
    ASSERT_GE(counted.grabbed, 0) << "no count from the recorder in its log:\n" << textOf(log).toStdString();
    EXPECT_EQ(int64_t(facts.framePts.size()), counted.encoded) << "every frame encoded decodes";
    EXPECT_EQ(counted.encoded, counted.grabbed) << "every frame grabbed is encoded";
    ASSERT_GE(facts.framePts.size(), 2u);
    const double last = double(facts.framePts.back()) * facts.timeBase.num / facts.timeBase.den;
    const auto frameTimes = int64_t(std::llround(last * CaptureSettings{}.fps)) + 1;
    EXPECT_GE(counted.grabbed + counted.dropped, frameTimes)
        << "frame times up to " << last << " s neither grabbed nor counted as dropped";
    const double length = probedSeconds(movie);
    std::cout << c.name << " 3 s after the movie was made: a movie of " << length << " s, "
              << facts.framePts.size() << " frames; " << counted.grabbed << " grabbed, " << counted.dropped
              << " dropped\n";
    // About the 3 s recorded (the first frame may come a little after the file), and nothing after
    // the signal.
    EXPECT_GE(length, 1.5);
    EXPECT_LE(length, untilSignal);
    if (made.isValid()) {
      // Its first frame came after its file was made; the bound only allows for a loaded machine
      // acting on the signal late.
      constexpr double actingOnTheSignal = 1.5;
      EXPECT_LE(length, made.msecsTo(signalled) / 1000.0 + actingOnTheSignal)
          << "the movie ran on after the signal";
    }
    EXPECT_EQ(recordings.entryList({".Screen Recording*"}, QDir::Files | QDir::Hidden), QStringList())
        << "no partial file is left";

    // No window was left to show the movie: the next launch opens it, as a finished recording opens.
    run.environment.remove("ZOETRA_CAPTURE_WINDOW");
    ASSERT_NO_FATAL_FAILURE(run.start());
    const QString name = QFileInfo(movie).completeBaseName();
    EXPECT_TRUE(testing::waitForX([&] {
      return !testing::windowsOf(run.zoetra.processId(), name).isEmpty();
    })) << "the next launch did not open "
        << name.toStdString();
    run.zoetra.kill();
    run.zoetra.waitForFinished(60000);
  }
}

}  // namespace
}  // namespace zoetra
