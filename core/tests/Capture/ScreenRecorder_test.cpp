// Tests of the screen recorder against a real X server: movies read back frame by frame. They skip
// without DISPLAY.
#include "Capture/ScreenRecorder.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <variant>

#include "../Support/NarrowGlobalPool.h"
#include "Base/PlatformError.h"
#include "Capture/AreaPlan.h"
#include "Capture/CaptureError.h"
#include "Capture/X11/X11Connection.h"
#include "Capture/X11/X11Displays.h"
#include "RunTask.h"
#include "Support/MovieReader.h"
#include "X11TestKit.h"

namespace zoetra {
namespace {

using testing::X11TestClient;

using testing::runTask;

QString descriptionOf(const std::exception_ptr& error) { return userText(error); }

// Decoded colours drift a little from what was painted.
bool near(uint32_t rgb, uint8_t r, uint8_t g, uint8_t b) {
  // Each channel is judged by itself and 40 is included: for pure blue, a blue of 215 and a green
  // of 40 still pass, while a green of 41 does not.
  const auto close = [](int a, int b) { return std::abs(a - b) <= 40; };
  return close(int(rgb >> 16 & 0xff), r) && close(int(rgb >> 8 & 0xff), g) && close(int(rgb & 0xff), b);
}

// What the colour checks need from a movie. The blue count runs over the whole movie, while the
// two pixel counts start again with each frame, so they end up describing the last one.
struct Decoded {
  ::zoetra::testing::MovieFacts facts;
  int blueFrames = 0;   // frames with a pure-blue pixel anywhere
  int greenPixels = 0;  // in the last frame
  int darkPixels = 0;   // in the last frame
};

Decoded decode(const QString& path) {
  Decoded decoded;
  decoded.facts =
      ::zoetra::testing::readMovie(path.toStdString(), [&](const ::zoetra::testing::MovieFrame& frame) {
        // One flag per frame, so a frame with many blue pixels still adds just one to the count.
        bool blue = false;
        decoded.greenPixels = decoded.darkPixels = 0;
        for (int y = 0; y < frame.height; ++y) {
          // Rows are stepped by their stated length in bytes, which may be more than the width
          // times 4.
          const uint8_t* row = frame.pixels + y * frame.bytesPerRow;
          for (int x = 0; x < frame.width; ++x) {
            const uint8_t* p = row + x * 4;
            // The bytes lie in the order blue, green, red; they are put together as 0xRRGGBB, the
            // form `near` takes apart again. The fourth byte is ignored.
            const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            blue |= near(rgb, 0, 0, 255);
            decoded.greenPixels += near(rgb, 0, 255, 0);
            // All three channels must be below 100, so saturated green or blue never counts as
            // dark.
            decoded.darkPixels += p[0] < 100 && p[1] < 100 && p[2] < 100;
          }
        }
        decoded.blueFrames += blue;
      });
  return decoded;
}

bool isQuickTime(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // A QuickTime file opens with a four-byte box size, then the type "ftyp" and the brand "qt  ",
  // eight bytes from offset 4. A file too short to hold them yields a shorter string and compares
  // unequal.
  const QByteArray head = file.read(12);
  return head.mid(4, 8) == "ftypqt  ";
}

// Gives each test its own X client, the id of the first display and an empty folder. Windows made
// through `window` are destroyed in TearDown, so that one test's colours do not stay on the screen
// for the next.
class ScreenRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZT_REQUIRE_X();
    client = std::make_unique<X11TestClient>();
    X11Connection x;
    display = X11Displays::list(x).front().id;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no client was made.
    if (!client) return;
    for (xcb_window_t window : made) xcb_destroy_window(client->connection().get(), window);
    client->sync();
  }
  // Registers the window for TearDown. A test that destroys its window itself has to clear `made`,
  // or the same id would be destroyed twice.
  xcb_window_t window(const QRect& geometry, uint32_t rgb) {
    made.push_back(client->window(geometry, rgb));
    return made.back();
  }
  QString output(const char* name) const { return folder.filePath(name); }
  // Records until `frames` have been written, or the stream fails.
  static void recordFrames(ScreenRecorder& recorder, int64_t frames) {
    // A failed stream ends the wait too, instead of using up the 60 seconds. The assertion returns
    // only from this helper, so the calling test goes on and makes its own checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.stats().written >= frames || recorder.streamFailed(); },
                                60000));
  }
  CaptureSettings settings(int fps = 30, bool cursor = false) const {
    CaptureSettings s;
    s.fps = fps;
    s.showsCursor = cursor;
    return s;
  }

  std::unique_ptr<X11TestClient> client;
  std::vector<xcb_window_t> made;
  QTemporaryDir folder;
  uint32_t display = 0;
};

TEST_F(ScreenRecorderTest, AnAreaBecomesAQuickTimeMovie) {
  window({100, 100, 300, 200}, 0xff0000);
  const QString path = output("area.mov");
  ScreenRecorder recorder(ScreenRecorder::Area{display, QRectF(120, 110, 200, 100)}, settings(), {}, path,
                          1.0);
  ASSERT_FALSE(runTask(recorder.start()));
  EXPECT_FALSE(QFileInfo::exists(path)) << "the movie is moved into place when finished";
  recordFrames(recorder, 60);
  ASSERT_FALSE(runTask(recorder.stop()));
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_TRUE(isQuickTime(path));
  const auto facts = ::zoetra::testing::readMovie(path.toStdString());
  EXPECT_EQ(facts.codecName, "h264");
  EXPECT_EQ(facts.width, 200);
  EXPECT_EQ(facts.height, 100);
  EXPECT_EQ(facts.timeBase.den, 600);
  const auto stats = recorder.stats();
  // The recorder's count and the file must agree once the stop is done: a frame counted as written
  // is one that can be read back.
  ASSERT_EQ(int64_t(facts.framePts.size()), stats.written);
  EXPECT_GE(stats.written, 60);
  EXPECT_EQ(facts.framePts.front(), 0);
  for (std::size_t i = 1; i < facts.framePts.size(); ++i) {
    EXPECT_GT(facts.framePts[i], facts.framePts[i - 1]);
    // With 600 ticks a second, a frame at 30 fps lasts 600 / 30 = 20 ticks. A dropped frame leaves
    // a step of 40, which still passes; a time between deadlines does not.
    EXPECT_EQ(facts.framePts[i] % 20, 0) << "frames fall on 30 fps deadlines";
  }
  // Only the stop decides the length; nothing else is left beside the movie.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  // A second stop is quiet and changes nothing.
  const auto size = QFileInfo(path).size();
  EXPECT_FALSE(runTask(recorder.stop()));
  EXPECT_EQ(QFileInfo(path).size(), size);
}

// Qt's raster engine splits the main thread's large fills and image draws over the global pool and
// waits for them: preparing a recording and finishing its movie must not need a thread of it.
TEST_F(ScreenRecorderTest, RecordingNeedsNoThreadOfTheGlobalPool) {
  window({100, 100, 300, 200}, 0x00ff00);
  const QString path = output("held.mov");
  ScreenRecorder recorder(ScreenRecorder::Area{display, QRectF(120, 110, 200, 100)}, settings(), {}, path,
                          1.0);
  testing::NarrowGlobalPool global;
  ASSERT_TRUE(global.hold());
  // The task begins running as soon as it is made, so the pool has to be held before this call.
  QCoro::Task<> starting = recorder.start();
  EXPECT_TRUE(global.eventually([&] { return starting.isReady(); })) << "the start waits for the global pool";
  // Released before the task is run to its end, so a start that does wait for the pool fails the
  // expectation above and can then finish, rather than hang in runTask.
  global.release();
  ASSERT_FALSE(runTask(std::move(starting)));
  recordFrames(recorder, 3);

  // Held a second time because finishing the movie is separate work from preparing it; the frames
  // in between were recorded with the pool free.
  ASSERT_TRUE(global.hold());
  QCoro::Task<> stopping = recorder.stop();
  EXPECT_TRUE(global.eventually([&] { return stopping.isReady(); })) << "the stop waits for the global pool";
  global.release();
  ASSERT_FALSE(runTask(std::move(stopping)));
  EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(ScreenRecorderTest, AMaximumLengthHoldsTheMovieToItHoweverLateTheStopComes) {
  window({100, 100, 300, 200}, 0x00ff00);
  const QString path = output("limited.mov");
  ScreenRecorder recorder(ScreenRecorder::Area{display, QRectF(100, 100, 100, 100)}, settings(), {}, path,
                          1.0);
  // Set before the start, so the limit holds from the first frame.
  recorder.setMaximumLength(std::chrono::seconds(1));
  ASSERT_FALSE(runTask(recorder.start()));
  // Well past the limit: the stop is late, as it may be on a busy machine.
  const QDeadlineTimer late(1500);
  // Waits on the clock rather than on a number of frames, since the limit also bounds how many
  // frames can be written.
  ASSERT_TRUE(QTest::qWaitFor([&] { return late.hasExpired(); }, 60000));
  ASSERT_FALSE(runTask(recorder.stop()));
  const auto facts = ::zoetra::testing::readMovie(path.toStdString());
  ASSERT_FALSE(facts.framePts.empty());
  // Frames at 0, 1/30 s, ... 29/30 s: the first and the last are kept whatever was dropped between.
  EXPECT_EQ(facts.framePts.front(), 0);
  // The last deadline inside one second is frame 29, at 29 * 20 = 580 ticks. Frame 30 would fall
  // on 600, the limit itself, and is left out.
  EXPECT_EQ(facts.framePts.back(), 29 * 20);
  EXPECT_EQ(recorder.stats().written, int64_t(facts.framePts.size()));
}

// A blue panel stands on a green window, so the colours tell what was recorded: blue means the
// panel is in the picture, green that the window behind it shows, and dark pixels that the pointer
// was drawn.
TEST_F(ScreenRecorderTest, ExcludedWindowsAndThePointer) {
  window({100, 300, 200, 120}, 0x00ff00);
  const xcb_window_t panel = window({150, 330, 60, 40}, 0x0000ff);
  // Inside the recorded area but below the panel, which ends at y = 370, so the pointer is over
  // green whether or not the panel is excluded.
  client->movePointer({200, 400});
  const ScreenRecorder::Source area = ScreenRecorder::Area{display, QRectF(100, 300, 200, 120)};
  const ScreenRecorder::Source wholeDisplay =
      ScreenRecorder::Target{ScreenRecorder::Target::Kind::display, display};
  struct Case {
    const char* name;
    ScreenRecorder::Source source;
    bool exclude, cursor;
    bool blueSeen;
    // Unasked over a whole display, where the desktop's own dark pixels would answer.
    std::optional<bool> pointerSeen;
  };
  const Case cases[] = {
      {"excluded panel, no pointer", area, true, false, false, false},
      {"panel kept", area, false, false, true, false},
      {"pointer drawn", area, true, true, false, true},
      {"a whole display leaves the panel out", wholeDisplay, true, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = output(c.name) + QStringLiteral(".mov");
    // Left empty when the case keeps the panel.
    std::vector<uint32_t> excluded;
    if (c.exclude) excluded.push_back(panel);
    // A whole display's frames are large and slow to encode under the sanitizers: a few of them say
    // as much as many.
    const bool whole = !std::holds_alternative<ScreenRecorder::Area>(c.source);
    ScreenRecorder recorder(c.source, settings(whole ? 5 : 30, c.cursor), excluded, path, 1.0);
    ASSERT_FALSE(runTask(recorder.start()));
    recordFrames(recorder, whole ? 1 : 6);
    ASSERT_FALSE(runTask(recorder.stop()));
    // The green check below asks for 80% of the window's 200 * 120 = 24000 pixels, 19200. Where
    // the panel is kept, its 60 * 40 = 2400 pixels are taken off, leaving 16800.
    const Decoded decoded = decode(path);
    EXPECT_EQ(decoded.blueFrames > 0, c.blueSeen);
    if (c.blueSeen) {
      // A kept panel has to be in every frame, not just in some.
      EXPECT_EQ(decoded.blueFrames, int(decoded.facts.framePts.size()));
    }
    // The window the panel stood on shows where the panel was.
    EXPECT_GT(decoded.greenPixels, 200 * 120 * 8 / 10 - (c.blueSeen ? 60 * 40 : 0));
    if (c.pointerSeen) {
      // More than 20 dark pixels count as a pointer, which leaves room for a few stray ones from
      // encoding.
      EXPECT_EQ(decoded.darkPixels > 20, *c.pointerSeen) << decoded.darkPixels;
    }
  }
}

// The blue window covers the green one entirely, so a single blue pixel would mean the screen was
// read instead of the window. Both ways of naming a window as the source are held to this.
TEST_F(ScreenRecorderTest, ACoveredWindowRecordsItsOwnContent) {
  const xcb_window_t covered = window({500, 100, 160, 90}, 0x00ff00);
  window({480, 80, 220, 140}, 0x0000ff);
  const ScreenRecorder::Source sources[] = {
      ScreenRecorder::Target{ScreenRecorder::Target::Kind::window, covered},
      ScreenRecorder::OwnWindow{covered}};
  int n = 0;
  for (const auto& source : sources) {
    SCOPED_TRACE(n);
    const QString path = output("window") + QString::number(n++) + QStringLiteral(".mov");
    ScreenRecorder recorder(source, settings(), {}, path);
    ASSERT_FALSE(runTask(recorder.start()));
    EXPECT_EQ(recorder.shape().width, 160);
    EXPECT_EQ(recorder.shape().height, 90);
    recordFrames(recorder, 4);
    ASSERT_FALSE(runTask(recorder.stop()));
    const Decoded decoded = decode(path);
    EXPECT_EQ(decoded.blueFrames, 0);
    // Nine tenths of 160 * 90 = 14400 pixels, 12960, leaves some room at the edges for colours
    // blurred by encoding.
    EXPECT_GT(decoded.greenPixels, 160 * 90 * 9 / 10);
  }
}

// Losing the window ends the stream but not the movie: the stop reports the failure, yet the file
// is in place with every frame counted as written.
TEST_F(ScreenRecorderTest, AWindowDestroyedWhileRecordingKeepsTheMovie) {
  const xcb_window_t doomed = window({300, 500, 120, 80}, 0x00ff00);
  const QString path = output("doomed.mov");
  ScreenRecorder recorder(ScreenRecorder::Target{ScreenRecorder::Target::Kind::window, doomed}, settings(),
                          {}, path);
  ASSERT_FALSE(runTask(recorder.start()));
  recordFrames(recorder, 5);
  client->destroy(doomed);
  // The window is already gone, so TearDown must not destroy it again.
  made.clear();
  // The stop waits until the recorder has noticed the loss; stopped sooner, it might end as an
  // ordinary recording.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.streamFailed(); }, 60000));
  const auto error = runTask(recorder.stop());
  ASSERT_TRUE(error);
  EXPECT_TRUE(descriptionOf(error).startsWith("The recording failed: "))
      << descriptionOf(error).toStdString();
  const auto facts = ::zoetra::testing::readMovie(path.toStdString());
  EXPECT_GE(facts.framePts.size(), 5u);
  EXPECT_EQ(int64_t(facts.framePts.size()), recorder.stats().written);
}

TEST_F(ScreenRecorderTest, MissingSourcesFailTheStartWithNoFile) {
  const xcb_window_t gone = window({10, 10, 50, 50}, 0xff0000);
  client->destroy(gone);
  made.clear();
  // Two display ids away from the real one, and the destroyed window under both kinds of window
  // source. All four give the same sentence, including the windows.
  const ScreenRecorder::Source sources[] = {
      ScreenRecorder::Area{display + 4242, QRectF(0, 0, 100, 100)},
      ScreenRecorder::Target{ScreenRecorder::Target::Kind::display, display + 4242},
      ScreenRecorder::Target{ScreenRecorder::Target::Kind::window, gone},
      ScreenRecorder::OwnWindow{gone},
  };
  int n = 0;
  for (const auto& source : sources) {
    SCOPED_TRACE(n);
    const QString path = output("missing") + QString::number(n++) + QStringLiteral(".mov");
    ScreenRecorder recorder(source, settings(), {}, path);
    const auto error = runTask(recorder.start());
    ASSERT_TRUE(error);
    EXPECT_EQ(descriptionOf(error), "That display is no longer available.");
    // A stop after a failed start has nothing to finish; it raises no error, even when repeated.
    EXPECT_FALSE(runTask(recorder.stop()));
    EXPECT_FALSE(runTask(recorder.stop()));
    // Hidden files are listed as well, so an unfinished movie left under a hidden name would be
    // found.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

// Cancelling is tried at both moments: during a recording, where a later stop must stay quiet, and
// after a finished one, where the movie already in place has to go.
TEST_F(ScreenRecorderTest, CancelLeavesNoFile) {
  window({100, 100, 300, 200}, 0xff0000);
  const QString during = output("during.mov");
  ScreenRecorder recording(ScreenRecorder::Area{display, QRectF(100, 100, 100, 100)}, settings(), {}, during,
                           1.0);
  ASSERT_FALSE(runTask(recording.start()));
  recordFrames(recording, 3);
  EXPECT_FALSE(runTask(recording.cancel()));
  EXPECT_FALSE(runTask(recording.stop()));

  const QString after = output("after.mov");
  ScreenRecorder finished(ScreenRecorder::Area{display, QRectF(100, 100, 100, 100)}, settings(), {}, after,
                          1.0);
  ASSERT_FALSE(runTask(finished.start()));
  recordFrames(finished, 3);
  ASSERT_FALSE(runTask(finished.stop()));
  ASSERT_TRUE(QFileInfo::exists(after));
  EXPECT_FALSE(runTask(finished.cancel()));
  // One look at the folder answers for both recordings.
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Plain arithmetic on rectangles, so it needs no X server and does not use the fixture.
TEST(ScreenRecorderPlanTest, AreasAtTheDisplaysScale) {
  struct Case {
    QRect display;
    QRectF rect;
    double scale;
    int fps;
    QRect grab;
    int64_t ticks;
  };
  // The rectangle is relative to its display and is scaled before the display's origin is added.
  // In the third case x is 10.25 * 2 = 20.5, cut to 20, plus 1920 gives 1940, and y is 41.5, cut
  // to 41. The first case's width, 1919.5 * 2 = 3839, becomes the even 3838. In the last, 1821 +
  // 100 would pass 1920, so x moves to 1820. An fps of 0 gives frames of 600 ticks, one second.
  const Case cases[] = {
      {{0, 0, 3840, 2160}, {0, 0, 1919.5, 1080}, 2, 30, {0, 0, 3838, 2160}, 20},
      {{0, 0, 1920, 1200}, {120, 110, 200, 100}, 1, 60, {120, 110, 200, 100}, 10},
      {{1920, 0, 1280, 800}, {10.25, 20.75, 100, 50}, 2, 0, {1940, 41, 200, 100}, 600},
      // Rounding up past the display's edge moves the rectangle back inside.
      {{0, 0, 1920, 1200}, {1821, 0, 99.6, 100}, 1, 30, {1820, 0, 100, 100}, 20},
  };
  for (const Case& c : cases) {
    const auto plan = AreaPlan::make(c.display, c.rect, c.scale, c.fps);
    EXPECT_EQ(plan.grab, c.grab);
    EXPECT_EQ(plan.shape.width, c.grab.width());
    EXPECT_EQ(plan.shape.frameTicks(), c.ticks);
  }
}

// The sentence is checked through both `description` and `what`, which must not drift apart. The
// code is read back through an exception pointer, so it has to survive being thrown as well as
// match its number.
TEST(CaptureErrorTest, SentencesAndPlatformCodes) {
  struct Case {
    CaptureError error;
    const char* description;
    int code;
  };
  const Case cases[] = {
      {CaptureError::failed("The disk is full."), "The recording failed: The disk is full.", 0},
      {CaptureError::noDisplay(), "That display is no longer available.", 1},
      {CaptureError::noCamera(), "No camera is connected.", 2},
      {CaptureError::cameraBusy(),
       "The camera is being used by another app. Quit it, or choose another camera.", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.description(), c.description);
    EXPECT_STREQ(c.error.what(), c.description);
    EXPECT_EQ(PlatformError::of(std::make_exception_ptr(c.error)), (PlatformError{"CaptureError", c.code}));
  }
}

}  // namespace
}  // namespace zoetra
