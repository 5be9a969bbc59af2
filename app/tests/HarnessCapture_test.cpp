// The New Recording window end to end: ZOETRA_CAPTURE_WINDOW opens it on the source it names and a
// window snapshot writes it; on a real X server, Return, a drag and Return again record an area
// into "Recordings" for the stored two seconds.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <nlohmann/json.hpp>

#include "App/Shell/DefaultsStore.h"
#include "App/Shell/ZoetraDefaults.h"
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

TEST(HarnessCaptureX11, ReturnADragAndReturnRecordAnAreaForTheStoredLength) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  ZoetraRun run;
  // Recording refuses to start on a nearly full disk, as it should; a machine whose build trees
  // filled it cannot show the rest.
  if (DiskGuard::shouldStop(DiskGuard::freeBytes(run.home.path()))) {
    GTEST_SKIP() << "under " << DiskGuard::minimumFree << " bytes free where the recording would go";
  }
  CaptureSettings settings;
  settings.countdown = false;
  settings.maxDuration = 2;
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
  ASSERT_TRUE(
      testing::waitForX([&] { return !(window = testing::windowsNamed("New Recording")).isEmpty(); }));
  // Without a window manager the focus given may not have reached the window when the key goes:
  // press again while the window stays.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    xdotool({"windowfocus", "--sync", window.first()});
    xdotool({"key", "Return"});
    started = testing::waitForX([&] { return testing::windowsNamed("New Recording").isEmpty(); }, 5000);
  }
  ASSERT_TRUE(started);
  // The overlay first takes a still of the whole screen, which a sanitized build on a busy machine
  // can take seconds over: the drag waits for it to be mapped.
  const qint64 pid = run.zoetra.processId();
  ASSERT_TRUE(testing::waitForX([&] { return !testing::screenSizedWindowsOf(pid).isEmpty(); }))
      << "no area overlay";
  QThread::msleep(300);  // mapped, then it takes the keyboard
  xdotool({"mousemove", "100", "100", "mousedown", "1"});
  xdotool({"mousemove", "250", "200"});
  xdotool({"mousemove", "400", "300", "mouseup", "1"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(testing::waitForX([&] { return testing::screenSizedWindowsOf(pid).isEmpty(); }))
      << "the overlay stayed: the drag or the Return did not reach it";

  const QDir recordings(run.path("data/Application Support/Recordings"));
  QString movie;
  ASSERT_TRUE(testing::waitForX([&] {
    const QStringList found = recordings.entryList({"Screen Recording *.mov"}, QDir::Files);
    if (!found.isEmpty()) movie = recordings.filePath(found.first());
    return !movie.isEmpty();
  })) << "no recording in "
      << recordings.path().toStdString();
  const auto facts = ::zoetra::testing::readMovie(movie.toStdString());
  EXPECT_EQ(facts.width, 300);
  EXPECT_EQ(facts.height, 200);
  ASSERT_GE(facts.framePts.size(), 2u);
  const double seconds = double(facts.framePts.back()) * facts.timeBase.num / facts.timeBase.den;
  EXPECT_GT(seconds, 1.3);
  EXPECT_LT(seconds, 3.5);
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

}  // namespace
}  // namespace zoetra
