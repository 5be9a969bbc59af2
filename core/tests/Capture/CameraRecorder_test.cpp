// Tests of the camera recorder and its file writer on synthetic cameras, the V4L2 format choice, and
// a short recording on a real capture node when there is one.
#include "Capture/CameraRecorder.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <vector>

#include "../Support/NarrowGlobalPool.h"
#include "Capture/CameraFileWriter.h"
#include "Capture/CameraSession.h"
#include "Capture/CameraSourceSynthetic.h"
#include "Capture/CameraSourceV4L2.h"
#include "Capture/CaptureError.h"
#include "Media/FixtureVideoWriter.h"
#include "RunTask.h"
#include "Support/MovieReader.h"

namespace zoetra {
namespace {

using namespace std::chrono_literals;
using Mode = CameraSourceSynthetic::Mode;
using testing::runTask;

const QString busyText = "The camera is being used by another app. Quit it, or choose another camera.";

QString descriptionOf(const std::exception_ptr& error) { return userText(error); }

class CameraRecorderTest : public ::testing::Test {
 protected:
  // A start that should succeed has time for its first frame on a loaded machine; the cases about the
  // check failing a start make it short.
  void SetUp() override { CameraFileWriter::setStartCheckDelayForTesting(std::chrono::seconds(10)); }
  static void shortStartCheck() {
    CameraFileWriter::setStartCheckDelayForTesting(std::chrono::milliseconds(300));
  }
  void TearDown() override {
    CameraRecorder::setProvider(nullptr);
    CameraFileWriter::setStartCheckDelayForTesting(std::chrono::seconds(5));
  }
  // A recorder on a synthetic camera in `mode`.
  std::unique_ptr<CameraRecorder> recorder(Mode mode, const char* file, bool mirrored = false,
                                           std::shared_ptr<CameraPauseGate> gate = nullptr) {
    CameraRecorder::setProvider(
        std::make_shared<SyntheticCameraProvider>(std::vector<SyntheticCameraProvider::Camera>{
            {CameraSourceSynthetic::defaultDevice(), mode, std::move(gate)}}));
    auto made = std::make_unique<CameraRecorder>(CameraRecorder::devices().front());
    made->setOutput(folder.filePath(file));
    made->setMirrored(mirrored);
    return made;
  }
  static void recordFrames(CameraRecorder& recorder, int64_t frames) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.written() >= frames; }, 60000));
  }
  int files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(); }

  QTemporaryDir folder;
};

TEST_F(CameraRecorderTest, ASilentCameraFailsTheStartAsBusy) {
  shortStartCheck();
  auto silent = recorder(Mode::silent, "silent.mov");
  EXPECT_EQ(descriptionOf(runTask(silent->start())), busyText);
  // Stopping then finds no video, and stops the session.
  EXPECT_EQ(descriptionOf(runTask(silent->stop())), "The recording failed: The camera sent no video.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !silent->session().isRunning(); }, 10000));
  EXPECT_EQ(files(), 0);

  auto busy = recorder(Mode::busy, "busy.mov");
  EXPECT_EQ(descriptionOf(runTask(busy->start())), busyText);
  EXPECT_EQ(files(), 0);
}

TEST_F(CameraRecorderTest, AFrameAfterTheStartCheckMakesNoFile) {
  shortStartCheck();
  auto writer = CameraFileWriter::make();
  std::exception_ptr outcome;
  int answers = 0;
  const QString path = folder.filePath("late.mov");
  writer->begin(path, false, [&](std::exception_ptr error) {
    outcome = error;
    ++answers;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 10000));
  EXPECT_EQ(descriptionOf(outcome), busyText);
  writer->append(CameraFrame{CameraSourceSynthetic::picture(0), std::chrono::seconds(1)});
  EXPECT_EQ(writer->written(), 0);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(files(), 0);
}

TEST_F(CameraRecorderTest, TheMovieStartsAtTheFirstFrameAndKeepsGaps) {
  // The camera pauses only once the recording has frames, however late those came.
  const auto gate = std::make_shared<CameraPauseGate>();
  auto camera = recorder(Mode::pause, "pause.mov", false, gate);
  ASSERT_FALSE(runTask(camera->startPreview()));
  // Frames of the preview come and go without a file.
  int seen = 0;
  const int sink = camera->session().addSink([&seen](const CameraFrame&) { ++seen; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen >= 3; }, 10000));
  camera->session().removeSink(sink);
  EXPECT_EQ(files(), 0);

  ASSERT_FALSE(runTask(camera->start()));
  recordFrames(*camera, 3);
  gate->pause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->holding(); }, 60000)) << "the camera never paused";
  const int64_t beforeThePause = camera->written();
  gate->resume();
  recordFrames(*camera, beforeThePause + 5);
  ASSERT_FALSE(runTask(camera->stop()));
  const auto facts = ::zoetra::testing::readMovie(camera->output().toStdString());
  EXPECT_EQ(facts.width, 640);
  EXPECT_EQ(facts.height, 360);
  ASSERT_GE(facts.framePts.size(), 8u);
  EXPECT_EQ(facts.framePts.front(), 0);
  // Every frame sits at its capture time, 20/600 s a camera frame from the first: a whole number of
  // frames that the code bar names modulo 256 (the session hands on only the newest frame, so a
  // writer that falls behind loses frames, on a loaded machine more than 256 at once). The pause
  // leaves half a second without frames.
  bool gap = false;
  for (std::size_t i = 0; i < facts.framePts.size(); ++i) {
    const int distance = (facts.frameIndices[i] - facts.frameIndices[0] + 256) % 256;
    const int64_t frames = (facts.framePts[i] + 10) / 20;
    EXPECT_NEAR(facts.framePts[i], frames * 20, 1) << "frame " << i;
    EXPECT_EQ(frames % 256, distance) << "frame " << i << " at " << facts.framePts[i];
    if (i > 0) gap |= facts.framePts[i] - facts.framePts[i - 1] >= 300;
  }
  EXPECT_TRUE(gap) << "the pause closed up";
}

// Qt's raster engine splits the main thread's large fills and image draws over the global pool and
// waits for them: opening the camera and finishing the movie must not need a thread of it.
TEST_F(CameraRecorderTest, RecordingNeedsNoThreadOfTheGlobalPool) {
  auto camera = recorder(Mode::normal, "held.mov");
  testing::NarrowGlobalPool global;
  ASSERT_TRUE(global.hold());
  QCoro::Task<> starting = camera->start();
  EXPECT_TRUE(global.eventually([&] { return starting.isReady(); })) << "the start waits for the global pool";
  global.release();
  ASSERT_FALSE(runTask(std::move(starting)));
  recordFrames(*camera, 3);

  ASSERT_TRUE(global.hold());
  QCoro::Task<> stopping = camera->stop();
  EXPECT_TRUE(global.eventually([&] { return stopping.isReady(); })) << "the stop waits for the global pool";
  global.release();
  ASSERT_FALSE(runTask(std::move(stopping)));
  EXPECT_GE(::zoetra::testing::readMovie(camera->output().toStdString()).framePts.size(), 3u);
}

TEST_F(CameraRecorderTest, MirroringMovesTheMarkerToTheRight) {
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "as captured");
    auto camera = recorder(Mode::normal, mirrored ? "mirrored.mov" : "plain.mov", mirrored);
    ASSERT_FALSE(runTask(camera->start()));
    recordFrames(*camera, 3);
    ASSERT_FALSE(runTask(camera->stop()));
    int leftRed = 0, rightRed = 0, frames = 0;
    ::zoetra::testing::readMovie(
        camera->output().toStdString(), [&](const ::zoetra::testing::MovieFrame& frame) {
          const auto red = [&](int x) {
            const uint8_t* p = frame.pixels + (frame.height / 2) * frame.bytesPerRow + x * 4;
            return p[2] > 180 && p[1] < 80 && p[0] < 80;
          };
          leftRed += red(4);
          rightRed += red(frame.width - 5);
          ++frames;
        });
    ASSERT_GT(frames, 0);
    EXPECT_EQ(leftRed, mirrored ? 0 : frames);
    EXPECT_EQ(rightRed, mirrored ? frames : 0);
  }
}

TEST_F(CameraRecorderTest, CancelAndReplace) {
  auto camera = recorder(Mode::normal, "cancelled.mov");
  ASSERT_FALSE(runTask(camera->start()));
  recordFrames(*camera, 3);
  EXPECT_FALSE(runTask(camera->cancel()));
  EXPECT_EQ(files(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !camera->session().isRunning(); }, 10000));

  // A file already at the output is replaced by the recording.
  auto replacing = recorder(Mode::normal, "replaced.mov");
  {
    QFile old(replacing->output());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a movie");
  }
  ASSERT_FALSE(runTask(replacing->start()));
  recordFrames(*replacing, 3);
  ASSERT_FALSE(runTask(replacing->stop()));
  EXPECT_EQ(::zoetra::testing::readMovie(replacing->output().toStdString()).codecName, "h264");
}

TEST_F(CameraRecorderTest, ACancelWhileStartWaitsEndsItOnce) {
  CameraFileWriter::setStartCheckDelayForTesting(std::chrono::seconds(30));
  auto silent = recorder(Mode::silent, "waiting.mov");
  // With the preview already running, the start arms the writer before its first wait, so the cancel
  // below meets a start that waits for its check, never one still starting the camera.
  ASSERT_FALSE(runTask(silent->startPreview()));
  std::exception_ptr startError;
  int ends = 0;
  bool cancelled = false;
  auto waiting = [](CameraRecorder* r, std::exception_ptr* error, int* count) -> QCoro::Task<> {
    try {
      co_await r->start();
    } catch (...) {
      *error = std::current_exception();
    }
    ++*count;
  }(silent.get(), &startError, &ends);
  auto cancelling = [](CameraRecorder* r, bool* done) -> QCoro::Task<> {
    co_await r->cancel();
    *done = true;
  }(silent.get(), &cancelled);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled && ends > 0; }, 10000));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(descriptionOf(startError), busyText);
  EXPECT_EQ(files(), 0);
}

TEST_F(CameraRecorderTest, AMaximumLengthDropsTheFramesFromItOn) {
  auto writer = CameraFileWriter::make();
  const QString path = folder.filePath("limited.mov");
  writer->begin(
      path, false, [](std::exception_ptr) {}, std::chrono::seconds(1));
  // Capture times from the first frame: 0, 0.5, 0.9, then 1.0 and 1.2 s, which a late stop let in.
  for (const auto time : {0ms, 500ms, 900ms, 1000ms, 1200ms})
    writer->append(CameraFrame{CameraSourceSynthetic::picture(0), std::chrono::seconds(5) + time});
  EXPECT_FALSE(writer->finish());
  const auto facts = ::zoetra::testing::readMovie(path.toStdString());
  EXPECT_EQ(facts.framePts, (std::vector<int64_t>{0, 300, 540}));
}

// Quit chosen while recording holds the writer: what comes meanwhile is dropped, a finish then ends
// the movie at the hold, and a resume goes on with no gap where the hold was.
TEST_F(CameraRecorderTest, AHoldDropsItsFramesAndLeavesNoGap) {
  struct Row {
    const char* name;
    bool resumes;
    std::vector<int64_t> framePts;
  };
  for (const Row& row : {Row{"finished while held", false, {0, 300, 540}},
                         // The first frame after the hold lasts where the last before it ended (540
                         // + 240), and those after keep their spacing from it.
                         Row{"resumed", true, {0, 300, 540, 780, 1080}}}) {
    SCOPED_TRACE(row.name);
    auto writer = CameraFileWriter::make();
    const QString path = folder.filePath("held.mov");
    writer->begin(path, false, [](std::exception_ptr) {});
    const auto frameAt = [&](std::chrono::milliseconds time) {
      writer->append(CameraFrame{CameraSourceSynthetic::picture(0), std::chrono::seconds(5) + time});
    };
    for (const auto time : {0ms, 500ms, 900ms}) frameAt(time);
    writer->hold();
    for (const auto time : {1000ms, 2000ms, 3000ms}) frameAt(time);
    if (row.resumes) {
      writer->resume();
      for (const auto time : {6000ms, 6500ms}) frameAt(time);
    }
    EXPECT_FALSE(writer->finish());
    EXPECT_EQ(::zoetra::testing::readMovie(path.toStdString()).framePts, row.framePts);
  }
}

TEST_F(CameraRecorderTest, AnOldStartCheckLeavesALaterArmingAlone) {
  shortStartCheck();
  auto writer = CameraFileWriter::make();
  int firstAnswers = 0;
  std::exception_ptr first;
  writer->begin(folder.filePath("first.mov"), false, [&](std::exception_ptr error) {
    first = error;
    ++firstAnswers;
  });
  writer->finish();
  EXPECT_EQ(firstAnswers, 1) << "finish answers a waiting start";
  // Armed again before the first check runs; this arming's own check comes much later.
  CameraFileWriter::setStartCheckDelayForTesting(std::chrono::seconds(30));
  const int checksBefore = CameraFileWriter::startChecksRunForTesting();
  int secondAnswers = 0;
  std::exception_ptr second = std::make_exception_ptr(0);
  writer->begin(folder.filePath("second.mov"), false, [&](std::exception_ptr error) {
    second = error;
    ++secondAnswers;
  });
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return CameraFileWriter::startChecksRunForTesting() > checksBefore; }, 10000));
  EXPECT_EQ(secondAnswers, 0) << "the first arming's check failed the second";
  writer->append(CameraFrame{CameraSourceSynthetic::picture(0), std::chrono::seconds(2)});
  EXPECT_EQ(secondAnswers, 1);
  EXPECT_FALSE(second);
  EXPECT_FALSE(writer->finish());
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("second.mov")));
}

TEST(V4L2FormatTest, ChoosesFormatSizeAndRate) {
  const uint32_t mjpeg = V4L2_PIX_FMT_MJPEG, yuyv = V4L2_PIX_FMT_YUYV, h264 = V4L2_PIX_FMT_H264;
  struct Case {
    const char* name;
    std::vector<V4L2Offer> offers;
    std::optional<V4L2Choice> expected;
  };
  const Case cases[] = {
      {"MJPEG before YUYV",
       {{yuyv, {1280, 720}, {30}}, {mjpeg, {640, 480}, {30}}},
       V4L2Choice{mjpeg, {640, 480}, 30}},
      {"largest within 1280 x 720",
       {{mjpeg, {1920, 1080}, {30}}, {mjpeg, {1280, 720}, {60, 30}}, {mjpeg, {640, 360}, {30}}},
       V4L2Choice{mjpeg, {1280, 720}, 30}},
      {"only larger sizes: the smallest",
       {{yuyv, {2560, 1440}, {30}}, {yuyv, {1920, 1080}, {30}}},
       V4L2Choice{yuyv, {1920, 1080}, 30}},
      {"rates above 30 only: the slowest",
       {{mjpeg, {640, 480}, {90, 60}}},
       V4L2Choice{mjpeg, {640, 480}, 60}},
      {"the fastest up to 30", {{mjpeg, {640, 480}, {5, 15, 24}}}, V4L2Choice{mjpeg, {640, 480}, 24}},
      {"neither format", {{h264, {1280, 720}, {30}}}, std::nullopt},
      {"nothing offered", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseV4L2Format(c.offers), c.expected);
  }
}

TEST(V4L2CameraTest, RecordsTwoSecondsOnARealNode) {
  V4L2CameraProvider provider;
  const auto devices = provider.devices();
  if (devices.empty()) GTEST_SKIP() << "no V4L2 capture node";
  CameraFileWriter::setStartCheckDelayForTesting(std::chrono::seconds(5));
  CameraRecorder::setProvider(std::make_shared<V4L2CameraProvider>());
  QTemporaryDir folder;
  CameraRecorder camera(devices.front());
  camera.setOutput(folder.filePath("real.mov"));
  const auto started = runTask(camera.start());
  if (started) {
    CameraRecorder::setProvider(nullptr);
    GTEST_SKIP() << "the camera did not start: " << descriptionOf(started).toStdString();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return camera.written() >= 30; }, 20000));
  EXPECT_FALSE(runTask(camera.stop()));
  const auto facts = ::zoetra::testing::readMovie(camera.output().toStdString());
  EXPECT_EQ(facts.width, devices.front().frameSize.width());
  EXPECT_EQ(facts.framePts.front(), 0);
  CameraRecorder::setProvider(nullptr);
}

}  // namespace
}  // namespace zoetra
