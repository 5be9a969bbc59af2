// The New Recording window end to end: ZOETRA_CAPTURE_WINDOW opens it on the source it names and a
// window snapshot writes it; on a real X server, Return, a drag and Return again record an area
// into "Recordings" for the stored length.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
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

// Records an area of 300 by 200 through the New Recording window and the area selector, with the
// stored maximum length of `seconds`; the movie left in "Recordings", empty when none came.
QString recordAnArea(ZoetraRun& run, int seconds) {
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
  using testing::xdotool;

  QStringList window;
  EXPECT_TRUE(
      testing::waitForX([&] { return !(window = testing::windowsNamed("New Recording")).isEmpty(); }));
  if (window.isEmpty()) return {};
  // Without a window manager the focus given may not have reached the window when the key goes:
  // press again while the window stays.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    xdotool({"windowfocus", "--sync", window.first()});
    xdotool({"key", "Return"});
    started = testing::waitForX([&] { return testing::windowsNamed("New Recording").isEmpty(); }, 5000);
  }
  EXPECT_TRUE(started);
  if (!started) return {};
  // The overlay first takes a still of the whole screen, which a sanitized build on a busy machine
  // can take seconds over: the drag waits for it to be mapped.
  const qint64 pid = run.zoetra.processId();
  if (!testing::waitForX([&] { return !testing::screenSizedWindowsOf(pid).isEmpty(); })) {
    ADD_FAILURE() << "no area overlay";
    return {};
  }
  // The X server hands the overlay the drag in order. It takes the keyboard just after it is mapped,
  // and a Return sent before then goes elsewhere: Return again while the overlay stays.
  xdotool({"mousemove", "--sync", "100", "100", "mousedown", "1"});
  xdotool({"mousemove", "--sync", "250", "200"});
  xdotool({"mousemove", "--sync", "400", "300", "mouseup", "1"});
  bool closed = false;
  for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
    xdotool({"key", "Return"});
    closed = testing::waitForX([&] { return testing::screenSizedWindowsOf(pid).isEmpty(); }, 5000);
  }
  if (!closed) {
    ADD_FAILURE() << "the overlay stayed: the drag or the Return did not reach it";
    return {};
  }

  // The movie is written under a hidden name and moved into place when finished.
  const QDir recordings(run.path("data/Application Support/Recordings"));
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

}  // namespace
}  // namespace zoetra
