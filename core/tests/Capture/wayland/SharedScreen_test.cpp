// The screen recorder on a Wayland desktop: the display and an area of it recorded through the
// desktop's screen sharing while this process shows known colours, a stream that stops sending, the
// chooser asked once for two recordings, and a refused chooser. Run by scripts/wayland/run-test.sh;
// skip without its desktop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "Base/PlatformError.h"
#include "Capture/CaptureError.h"
#include "Capture/ScreenRecorder.h"
#include "RunTask.h"
#include "Support/BandsWindow.h"
#include "Support/MovieReader.h"

namespace zoetra {
namespace {

using testing::bands;
using testing::BandsWindow;
using testing::runTask;
using testing::shows;

int chooserQuestions() {
  QFile log(qEnvironmentVariable("ZOETRA_CHOOSER_LOG"));
  if (!log.open(QIODevice::ReadOnly)) return 0;
  return int(log.readAll().count('\n'));
}

// The screen-sharing portal's own process of this test's desktop (its runtime folder ours); 0
// when none is found.
pid_t portalProcess() {
  const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR") + '\0';
  QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (processes.hasNext()) {
    const QString folder = processes.next();
    QFile command(folder + QStringLiteral("/cmdline")), environment(folder + QStringLiteral("/environ"));
    if (!command.open(QIODevice::ReadOnly) || !command.readAll().contains("xdg-desktop-portal-wlr")) continue;
    if (!environment.open(QIODevice::ReadOnly) || !('\0' + environment.readAll()).contains('\0' + runtime))
      continue;
    return pid_t(QFileInfo(folder).fileName().toInt());
  }
  return 0;
}

void answerChooser(const QByteArray& output) {
  QFile answer(qEnvironmentVariable("ZOETRA_CHOOSER_ANSWER"));
  ASSERT_TRUE(answer.open(QIODevice::WriteOnly | QIODevice::Truncate));
  answer.write(output);
}

class SharedScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
      GTEST_SKIP() << "not a Wayland client: run through scripts/wayland/run-test.sh";
    answerChooser("HEADLESS-1\n");
    window.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    // The desktop shows the bands from its next frame on.
    QTest::qWait(200);
  }

  CaptureSettings settings() const {
    CaptureSettings s;
    s.fps = 30;
    s.showsCursor = false;
    return s;
  }
  SharedDisplay display() const { return {window.screen()->name(), QRectF(window.screen()->geometry())}; }

  // A frame of the movie, kept.
  struct Kept {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, stride = 0;
    ::zoetra::testing::MovieFrame frame() const { return {pixels.data(), width, height, stride, 0}; }
    bool empty() const { return pixels.empty(); }
  };

  // Records `length` of `source` and returns the movie's facts, its first and last frames kept in
  // `first` and `last`; `whileRecording` runs once the recording has begun.
  ::zoetra::testing::MovieFacts record(ScreenRecorder::Shared source, std::chrono::seconds length,
                                       const std::function<void(ScreenRecorder&)>& whileRecording = {}) {
    const QString path = folder.filePath("shared.mov");
    QFile::remove(path);
    first = last = {};
    ScreenRecorder recorder(std::move(source), settings(), {}, path);
    recorder.setMaximumLength(length);
    const auto started = std::chrono::steady_clock::now();
    if (const std::exception_ptr error = runTask(recorder.start())) {
      ADD_FAILURE() << userText(error).toStdString();
      return {};
    }
    const auto begun = std::chrono::steady_clock::now();
    firstFrame = begun - started;
    if (whileRecording) whileRecording(recorder);
    // Past the limit: the movie keeps exactly `length` however late the stop comes.
    const auto past = begun + length + std::chrono::milliseconds(500);
    QTest::qWait(int(std::max<std::chrono::steady_clock::duration::rep>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(past - std::chrono::steady_clock::now())
               .count())));
    const auto stopping = std::chrono::steady_clock::now();
    if (const std::exception_ptr error = runTask(recorder.stop())) {
      ADD_FAILURE() << userText(error).toStdString();
      return {};
    }
    std::cout << "the stop took "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count() << " s\n";
    lastStats = recorder.stats();
    const auto keep = [](Kept& into, const ::zoetra::testing::MovieFrame& f) {
      into.pixels.assign(f.pixels, f.pixels + size_t(f.bytesPerRow) * size_t(f.height));
      into.width = f.width;
      into.height = f.height;
      into.stride = f.bytesPerRow;
    };
    return ::zoetra::testing::readMovie(path.toStdString(), [&](const ::zoetra::testing::MovieFrame& f) {
      if (first.empty()) keep(first, f);
      keep(last, f);
    });
  }

  // Whether `frame` shows the window's bands as they are now, each across its own quarter.
  bool showsTheBands(const Kept& frame) const {
    if (frame.empty()) return false;
    const int band = frame.width / int(bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
      if (!shows(frame.frame(), band * int(i) + band / 2, frame.height / 2, window.band(i))) return false;
    return true;
  }

  static double seconds(const ::zoetra::testing::MovieFacts& facts, int64_t pts) {
    return double(pts) * facts.timeBase.num / facts.timeBase.den;
  }

  BandsWindow window;
  QTemporaryDir folder;
  std::chrono::steady_clock::duration firstFrame{};
  ScreenRecorder::Stats lastStats;
  Kept first, last;
};

// From its first second on: at the promised rate, and no frame showing the screen from before the
// start: the screen changes as Record is pressed, and the movie's first frame shows it changed.
// Frames are counted as the recorder kept them, whatever the time each took on a busy machine.
TEST_F(SharedScreen, TheDisplayIsRecordedFromItsStartForItsLengthWithWhatItShows) {
  const int paints = window.paints();
  window.setReversed(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.paints() > paints; }, 60000));
  const auto facts =
      record(ScreenRecorder::Shared{std::nullopt, display(), {}, {}, {}}, std::chrono::seconds(3));
  ASSERT_FALSE(facts.framePts.empty());
  EXPECT_EQ(QSize(facts.width, facts.height), window.screen()->geometry().size() * window.devicePixelRatio());
  EXPECT_TRUE(showsTheBands(first)) << "the first frame shows the screen from before Record";
  EXPECT_TRUE(showsTheBands(last)) << "the last frame does not show the screen";
  // Every frame is due on its 30 per second tick: a loaded machine drops some in between, never
  // the first and the last, and the movie ends at its limit.
  const double lastAt = seconds(facts, facts.framePts.back());
  EXPECT_EQ(facts.framePts.front(), 0);
  EXPECT_NEAR(lastAt, 3.0 - 1.0 / 30, 1e-3);
  EXPECT_LE(facts.framePts.size(), 90u);
  EXPECT_GE(facts.framePts.size(), 2u);
  const auto inFirstSecond = std::count_if(facts.framePts.begin(), facts.framePts.end(),
                                           [&](int64_t pts) { return seconds(facts, pts) < 1.0; });
  EXPECT_GE(inFirstSecond, 24) << "at least 80 % of the first second's 30 frames";
  EXPECT_EQ(lastStats.keptInFirstSecond, inFirstSecond);
  EXPECT_EQ(int64_t(facts.framePts.size()), lastStats.written);
  EXPECT_EQ(lastStats.written + lastStats.dropped, 90) << "every frame kept or told as dropped";
  std::cout << "display: " << facts.framePts.size() << " frames over 3 s, " << inFirstSecond
            << " in the first second, its first picture " << -lastStats.firstFrameAge.count() / 1e6
            << " ms after the start, " << facts.width << "x" << facts.height << ", started "
            << std::chrono::duration<double>(firstFrame).count() << " s after Record; " << lastStats.dropped
            << " dropped, " << lastStats.queueFull << " of them for a full queue\n";
}

// The desktop stops sending (its portal is stopped) once the recording has a picture: the
// recording still ends at its limit, its frames from then on repeating the last picture that came,
// and it says when that picture was.
TEST_F(SharedScreen, AStreamThatStopsSendingEndsAtTheLimitWithWhatItSent) {
  const pid_t portal = portalProcess();
  ASSERT_GT(portal, 0) << "the desktop's portal process was not found";
  struct Resume {
    pid_t process;
    ~Resume() { kill(process, SIGCONT); }
  } const resume{portal};
  const auto facts =
      record(ScreenRecorder::Shared{std::nullopt, display(), {}, {}, {}}, std::chrono::seconds(3),
             [&](ScreenRecorder& recorder) {
               ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.stats().captured > 0; }, 120000));
               ASSERT_EQ(kill(portal, SIGSTOP), 0);
               // Shown on the screen, never sent.
               window.setReversed(true);
             });
  ASSERT_FALSE(facts.framePts.empty());
  EXPECT_EQ(facts.framePts.front(), 0);
  EXPECT_NEAR(seconds(facts, facts.framePts.back()), 3.0 - 1.0 / 30, 1e-3) << "the movie ends at its limit";
  window.setReversed(false);
  EXPECT_TRUE(showsTheBands(last)) << "the last frame repeats the last picture sent";
  EXPECT_GE(lastStats.pictures, 1);
  EXPECT_LT(lastStats.lastPictureAt, std::chrono::seconds(3)) << "the last picture's time is told";
  EXPECT_EQ(lastStats.written + lastStats.dropped, 90) << "every frame kept or told as dropped";
  std::cout << "stalled: " << facts.framePts.size() << " frames, " << lastStats.pictures
            << " pictures, the last " << lastStats.lastPictureAt.count() / 1e9 << " s into the movie; "
            << lastStats.dropped << " dropped\n";
}

TEST_F(SharedScreen, AnAreaIsCutFromTheSharedDisplay) {
  // Across the border of the first two bands.
  const double border = display().geometry.width() / double(bands.size());
  const QRectF area(border - 100, 200, 200, 120);
  const auto facts = record(ScreenRecorder::Shared{area, display(), {}, {}, {}}, std::chrono::seconds(1));
  ASSERT_FALSE(facts.framePts.empty());
  EXPECT_EQ(QSize(facts.width, facts.height), QSize(200, 120) * window.devicePixelRatio());
  EXPECT_TRUE(shows(last.frame(), 50, 60, bands[0])) << "the area's left half shows the first band";
  EXPECT_TRUE(shows(last.frame(), 150, 60, bands[1])) << "the area's right half shows the second band";
}

TEST_F(SharedScreen, ASecondRecordingWithTheTokenDoesNotAskAgain) {
  const int before = chooserQuestions();
  const QString path = folder.filePath("first.mov");
  ScreenRecorder first(ScreenRecorder::Shared{std::nullopt, display(), {}, {}, {}}, settings(), {}, path);
  ASSERT_FALSE(runTask(first.start()));
  EXPECT_EQ(chooserQuestions(), before + 1);
  ASSERT_FALSE(first.restoreToken().isEmpty());
  ASSERT_FALSE(runTask(first.cancel()));

  // Were the chooser asked now, it would refuse.
  answerChooser({});
  ScreenRecorder second(ScreenRecorder::Shared{std::nullopt, display(), first.restoreToken(), {}, {}},
                        settings(), {}, folder.filePath("second.mov"));
  const std::exception_ptr error = runTask(second.start());
  EXPECT_FALSE(error) << userText(error).toStdString();
  EXPECT_EQ(chooserQuestions(), before + 1);
  if (!error) {
    EXPECT_FALSE(runTask(second.stop()));
  }
}

TEST_F(SharedScreen, ARefusedChooserSaysSoAndLeavesNothing) {
  answerChooser({});
  const QString path = folder.filePath("refused.mov");
  ScreenRecorder recorder(ScreenRecorder::Shared{std::nullopt, display(), {}, {}, {}}, settings(), {}, path);
  const std::exception_ptr error = runTask(recorder.start());
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const CaptureError& e) {
    EXPECT_EQ(e.kind(), CaptureError::Kind::notShared);
    std::cout << "refused: " << e.description().toStdString() << "\n";
  } catch (...) {
    ADD_FAILURE() << "not a capture error: " << userText(error).toStdString();
  }
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  // And the desktop may be asked again afterwards.
  answerChooser("HEADLESS-1\n");
  ScreenRecorder again(ScreenRecorder::Shared{std::nullopt, display(), {}, {}, {}}, settings(), {}, path);
  ASSERT_FALSE(runTask(again.start()));
  EXPECT_FALSE(runTask(again.cancel()));
  EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace zoetra
