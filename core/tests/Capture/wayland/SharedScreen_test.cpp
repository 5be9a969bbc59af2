// The screen recorder on a Wayland desktop: the display and an area of it recorded through the
// desktop's screen sharing while this process shows known colours, the chooser asked once for two
// recordings, and a refused chooser. Run by scripts/wayland/run-test.sh; skip without its desktop.
#include <gtest/gtest.h>

#include <QDir>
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

  // Records `length` of `source` and returns the movie's facts, the last frame's pixels handed to
  // `onLast`.
  ::zoetra::testing::MovieFacts record(
      ScreenRecorder::Shared source, std::chrono::seconds length,
      const std::function<void(const ::zoetra::testing::MovieFrame&)>& onLast) {
    const QString path = folder.filePath("shared.mov");
    QFile::remove(path);
    ScreenRecorder recorder(std::move(source), settings(), {}, path);
    recorder.setMaximumLength(length);
    const auto started = std::chrono::steady_clock::now();
    if (const std::exception_ptr error = runTask(recorder.start())) {
      ADD_FAILURE() << userText(error).toStdString();
      return {};
    }
    firstFrame = std::chrono::steady_clock::now() - started;
    // Past the limit: the movie keeps exactly `length` however late the stop comes.
    QTest::qWait(int(std::chrono::milliseconds(length).count()) + 500);
    if (const std::exception_ptr error = runTask(recorder.stop())) {
      ADD_FAILURE() << userText(error).toStdString();
      return {};
    }
    lastStats = recorder.stats();
    std::vector<uint8_t> last;
    int width = 0, height = 0, stride = 0;
    auto facts =
        ::zoetra::testing::readMovie(path.toStdString(), [&](const ::zoetra::testing::MovieFrame& f) {
          last.assign(f.pixels, f.pixels + size_t(f.bytesPerRow) * size_t(f.height));
          width = f.width;
          height = f.height;
          stride = f.bytesPerRow;
        });
    if (!last.empty()) onLast({last.data(), width, height, stride, 0});
    return facts;
  }

  static double seconds(const ::zoetra::testing::MovieFacts& facts, int64_t pts) {
    return double(pts) * facts.timeBase.num / facts.timeBase.den;
  }

  BandsWindow window;
  QTemporaryDir folder;
  std::chrono::steady_clock::duration firstFrame{};
  ScreenRecorder::Stats lastStats;
};

// From its first second on: at the promised rate, and no frame showing the screen from before the
// start (the desktop's time of each picture against the movie's start). Frames and pictures are
// counted as the recorder kept them, whatever the time each took on a busy machine.
TEST_F(SharedScreen, TheDisplayIsRecordedFromItsStartForItsLengthWithWhatItShows) {
  std::array<bool, bands.size()> found{};
  const auto facts = record(ScreenRecorder::Shared{std::nullopt, display(), {}}, std::chrono::seconds(3),
                            [&](const ::zoetra::testing::MovieFrame& frame) {
                              const int band = frame.width / int(bands.size());
                              for (size_t i = 0; i < bands.size(); ++i)
                                found[i] = shows(frame, band * int(i) + band / 2, frame.height / 2, bands[i]);
                            });
  ASSERT_FALSE(facts.framePts.empty());
  EXPECT_EQ(QSize(facts.width, facts.height), window.screen()->geometry().size() * window.devicePixelRatio());
  // Every frame is due on its 30 per second tick: a loaded machine drops some in between, never
  // the first and the last, and the movie ends at its limit.
  const double last = seconds(facts, facts.framePts.back());
  EXPECT_EQ(facts.framePts.front(), 0);
  EXPECT_NEAR(last, 3.0 - 1.0 / 30, 1e-3);
  EXPECT_LE(facts.framePts.size(), 90u);
  EXPECT_GE(facts.framePts.size(), 2u);
  for (size_t i = 0; i < bands.size(); ++i) EXPECT_TRUE(found[i]) << "band " << i << " not in the last frame";
  const auto inFirstSecond = std::count_if(facts.framePts.begin(), facts.framePts.end(),
                                           [&](int64_t pts) { return seconds(facts, pts) < 1.0; });
  EXPECT_GE(inFirstSecond, 24) << "at least 80 % of the first second's 30 frames";
  EXPECT_EQ(lastStats.keptInFirstSecond, inFirstSecond);
  EXPECT_LE(lastStats.oldestAge.count(), 0) << "a frame of the first second shows the screen "
                                            << lastStats.oldestAge.count() / 1e6 << " ms before the start";
  std::cout << "display: " << facts.framePts.size() << " frames over 3 s, " << inFirstSecond
            << " in the first second, its first picture " << -lastStats.firstFrameAge.count() / 1e6
            << " ms after the start, " << facts.width << "x" << facts.height << ", started "
            << std::chrono::duration<double>(firstFrame).count() << " s after Record; " << lastStats.dropped
            << " dropped\n";
}

TEST_F(SharedScreen, AnAreaIsCutFromTheSharedDisplay) {
  // Across the border of the first two bands.
  const double border = display().geometry.width() / double(bands.size());
  const QRectF area(border - 100, 200, 200, 120);
  bool left = false, right = false;
  const auto facts = record(ScreenRecorder::Shared{area, display(), {}}, std::chrono::seconds(1),
                            [&](const ::zoetra::testing::MovieFrame& frame) {
                              left = shows(frame, 50, 60, bands[0]);
                              right = shows(frame, 150, 60, bands[1]);
                            });
  ASSERT_FALSE(facts.framePts.empty());
  EXPECT_EQ(QSize(facts.width, facts.height), QSize(200, 120) * window.devicePixelRatio());
  EXPECT_TRUE(left) << "the area's left half shows the first band";
  EXPECT_TRUE(right) << "the area's right half shows the second band";
}

TEST_F(SharedScreen, ASecondRecordingWithTheTokenDoesNotAskAgain) {
  const int before = chooserQuestions();
  const QString path = folder.filePath("first.mov");
  ScreenRecorder first(ScreenRecorder::Shared{std::nullopt, display(), {}}, settings(), {}, path);
  ASSERT_FALSE(runTask(first.start()));
  EXPECT_EQ(chooserQuestions(), before + 1);
  ASSERT_FALSE(first.restoreToken().isEmpty());
  ASSERT_FALSE(runTask(first.cancel()));

  // Were the chooser asked now, it would refuse.
  answerChooser({});
  ScreenRecorder second(ScreenRecorder::Shared{std::nullopt, display(), first.restoreToken()}, settings(), {},
                        folder.filePath("second.mov"));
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
  ScreenRecorder recorder(ScreenRecorder::Shared{std::nullopt, display(), {}}, settings(), {}, path);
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
  ScreenRecorder again(ScreenRecorder::Shared{std::nullopt, display(), {}}, settings(), {}, path);
  ASSERT_FALSE(runTask(again.start()));
  EXPECT_FALSE(runTask(again.cancel()));
  EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace zoetra
