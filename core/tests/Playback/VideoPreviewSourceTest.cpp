// VideoPreviewSource on fixture movies whose frames carry their number: exact seeks, the seek
// chain, the buffers handed out, the clock and the end of the movie.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "../Support/LoweredNiceness.h"
#include "Base/ThreadPriority.h"
#include "Engine/EngineError.h"
#include "Media/FixtureVideoPainter.h"
#include "Media/FixtureVideoWriter.h"
#include "Media/PixelBuffer.h"
#include "Media/TestMovies.h"
#include "Playback/VideoPreviewSource.h"
#include "Support/FixtureMovies.h"
#include "ThreadHold.h"

namespace zoetra {
namespace {

namespace fixture = FixtureVideoWriter;

// 5 s at 10 fps: frame k begins at exactly k / 10 s.
const fixture::Spec kTenFps{.width = 160, .height = 90, .fps = 10, .frames = 50};
constexpr int64_t kTenth = Flicks::perSecond / 10;

QUrl url(const fixture::Spec& spec) {
  return QUrl::fromLocalFile(QString::fromStdString(testing::fixtureMovie(spec).string()));
}

int indexOf(const std::shared_ptr<const PixelBuffer>& buffer) {
  if (!buffer) return -1;
  return fixture::decodeIndex(buffer->row(0), buffer->width(), buffer->height(), buffer->bytesPerRow());
}

// Runs the event loop until `done` holds. The limit only keeps a broken build from hanging CI.
bool waitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QCoreApplication::processEvents();
    QThread::usleep(200);
  }
  return true;
}

// Asks a playing source for `frame`'s time until it hands out that frame, known to be the one there.
bool settlesOnFrame(VideoPreviewSource& source, int frame) {
  return waitUntil([&] {
    source.buffer(frame * kTenth);
    return indexOf(source.lastBuffer()) == frame && source.caughtUp();
  });
}

void seekAndWait(VideoPreviewSource& source, int64_t time) {
  bool landed = false;
  source.seek(time, [&landed] { landed = true; });
  ASSERT_TRUE(waitUntil([&] { return landed; }));
}

TEST(VideoPreviewSourceTest, AnExactSeekShowsTheFrameOnScreenAtThatTime) {
  struct Case {
    const char* name;
    int64_t time;
    int frame;
  };
  const Case cases[] = {
      {"start", 0, 0},
      {"a frame's own time", 17 * kTenth, 17},
      {"a flick before it", 17 * kTenth - 1, 16},
      {"between two frames", 32 * kTenth + kTenth / 2, 32},
      {"backwards again", 3 * kTenth, 3},
      {"past the end", 80 * kTenth, 49},
  };
  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seekAndWait(source, c.time);
    EXPECT_EQ(indexOf(source.buffer(c.time)), c.frame);
    EXPECT_EQ(source.lastTime(), c.time);
  }

  fixture::Spec turned = kTenFps;
  turned.rotation = 90;
  VideoPreviewSource rotated(url(turned), VideoPixelSettings::bgra());
  seekAndWait(rotated, 12 * kTenth);
  const std::shared_ptr<const PixelBuffer> frame = rotated.buffer(12 * kTenth);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 160);
  EXPECT_EQ(frame->height(), 90);
  EXPECT_EQ(indexOf(frame), 12);
}

// How far a frame's pixels stray from the fixture picture `index`: the mean absolute difference per
// channel, 0 to 255. A lossy codec keeps it in single figures; a black or grey frame in place of the
// picture is far off.
double strayFromPicture(const PixelBuffer& frame, int index, const fixture::Spec& spec) {
  std::vector<uint8_t> picture(size_t(spec.width) * size_t(spec.height) * 4);
  fixture::paint(picture.data(), spec.width * 4, index, spec);
  double sum = 0;
  for (int y = 0; y < spec.height; ++y) {
    const uint8_t* row = frame.row(y);
    for (int x = 0; x < spec.width * 4; ++x) {
      if (x % 4 == 3) continue;
      sum += std::abs(int(row[x]) - int(picture[size_t(y) * size_t(spec.width) * 4 + size_t(x)]));
    }
  }
  return sum / (double(spec.width) * spec.height * 3);
}

// A program stream keeps no index of its key frames: the demuxer's seek lands on whatever packet
// carries a time at or before the target, often a predicted picture whose reference it skipped.
TEST(VideoPreviewSourceTest, AProgramStreamShowsItsPicturesAfterOpeningAndAfterSeeks) {
  const fixture::Spec spec{.width = 160, .height = 96, .fps = 25, .frames = 50};
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("city.mpg"));
  testing::TestMovie movie{.width = spec.width,
                           .height = spec.height,
                           .frames = spec.frames,
                           .timeBase = {1, spec.fps},
                           .keyframeInterval = 12,
                           .bFrames = 2,
                           .codec = "mpeg1video",
                           .container = "mpeg"};
  movie.paint = [&spec](int index, uint8_t* bgra, int stride) { fixture::paint(bgra, stride, index, spec); };
  testing::writeTestMovie(path, movie);

  const int64_t frame = Flicks::perSecond / spec.fps;
  struct Case {
    const char* name;
    int64_t time;
    int index;
  };
  // The first seek is the one the preview makes on opening; the others are clicks on the ruler.
  const Case cases[] = {
      {"opening", 0, 0},
      {"into the second group", 17 * frame, 17},
      {"a predicted picture late in a group", 34 * frame + frame / 2, 34},
      {"back to a group's key frame", 12 * frame, 12},
      {"the last frame", 49 * frame, 49},
  };
  VideoPreviewSource source(QUrl::fromLocalFile(path), VideoPixelSettings::bgra());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seekAndWait(source, c.time);
    const std::shared_ptr<const PixelBuffer> shown = source.buffer(c.time);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(indexOf(shown), c.index);
    EXPECT_LT(strayFromPicture(*shown, c.index, spec), 12.0);
  }
}

// What a player's thread did, seen from the test: the decoder seeks, the frames it converted and
// on which threads. The first decoder seek can be held until the test lets it go.
struct PlayerLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int64_t> decoderSeeks;
  std::vector<int64_t> converted;
  std::vector<int64_t> decoded;
  std::set<std::thread::id> convertingThreads;
  bool holdFirstSeek = false;
  bool released = false;
  std::optional<int64_t> holdConversionOf;

  VideoPreviewSource::Options options() {
    VideoPreviewSource::Options options;
    options.onDecoderSeek = [this](int64_t time) {
      std::unique_lock guard(lock);
      decoderSeeks.push_back(time);
      changed.notify_all();
      if (holdFirstSeek && decoderSeeks.size() == 1) changed.wait(guard, [this] { return released; });
    };
    options.onConvert = [this](int64_t time) {
      std::unique_lock guard(lock);
      converted.push_back(time);
      convertingThreads.insert(std::this_thread::get_id());
      if (holdConversionOf == time) changed.wait(guard, [this] { return released; });
    };
    options.onDecode = [this](int64_t time) {
      std::lock_guard guard(lock);
      decoded.push_back(time);
    };
    return options;
  }
  void release() {
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
  }
  std::vector<int64_t> seeks() {
    std::lock_guard guard(lock);
    return decoderSeeks;
  }
  std::vector<int64_t> conversions() {
    std::lock_guard guard(lock);
    return converted;
  }
  std::vector<int64_t> decodes() {
    std::lock_guard guard(lock);
    return decoded;
  }
  bool convertedOnMainThread() {
    std::lock_guard guard(lock);
    return convertingThreads.count(std::this_thread::get_id()) > 0;
  }
};

TEST(VideoPreviewSourceTest, SeeksWhileOneFliesCollapseIntoTheNewest) {
  PlayerLog log;
  log.holdFirstSeek = true;
  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra(), log.options());

  // Each request notes the frame its completion finds: a caller waiting for its own landing is told,
  // at the newest target.
  std::vector<std::pair<int, int>> told;
  auto completion = [&](int request) {
    return [&, request] { told.emplace_back(request, indexOf(source.buffer(30 * kTenth))); };
  };
  source.seek(10 * kTenth, completion(1));
  // The player's thread stands at the first seek while two more come in.
  ASSERT_TRUE(waitUntil([&] { return log.seeks().size() == 1; }));
  source.seek(20 * kTenth, completion(2));
  source.seek(30 * kTenth, {});
  source.seek(30 * kTenth, completion(3));
  EXPECT_TRUE(source.seeking());
  EXPECT_EQ(source.pendingSeek(), 30 * kTenth);
  log.release();
  ASSERT_TRUE(waitUntil([&] { return !told.empty(); }));
  // The completions ran only after the newest time landed, each once, in the order asked.
  EXPECT_FALSE(source.seeking());
  EXPECT_EQ(source.pendingSeek(), std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 30}, {2, 30}, {3, 30}}));
  // The superseded targets were dropped: neither frame was converted. The newest one lies in the
  // same group of pictures, past where the decoder stood, so it decoded on without a second seek.
  const std::vector<int64_t> converted = log.conversions();
  EXPECT_EQ(std::count(converted.begin(), converted.end(), 10 * kTenth), 0);
  EXPECT_EQ(std::count(converted.begin(), converted.end(), 20 * kTenth), 0);
  EXPECT_EQ(log.seeks(), (std::vector<int64_t>{10 * kTenth}));
  EXPECT_FALSE(log.convertedOnMainThread());

  // Once the chain is over, a seek starts at once.
  bool landed = false;
  source.seek(5 * kTenth, [&] { landed = true; });
  EXPECT_TRUE(source.seeking());
  EXPECT_EQ(source.pendingSeek(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return landed; }));
  EXPECT_EQ(indexOf(source.buffer(5 * kTenth)), 5);
}

TEST(VideoPreviewSourceTest, AFarTargetShowsTheFirstFrameOnTheWayUntilItsOwnLands) {
  // One group of pictures: frame 40 lies four seconds of decoding past its key frame.
  PlayerLog log;
  log.holdConversionOf = 40 * kTenth;
  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra(), log.options());
  bool landed = false;
  source.seek(40 * kTenth, [&] { landed = true; });
  // Held before the exact frame is converted, the player already hands out the key frame.
  ASSERT_TRUE(waitUntil([&] { return indexOf(source.buffer(40 * kTenth)) == 0; }));
  EXPECT_FALSE(landed);
  EXPECT_TRUE(source.seeking());
  log.release();
  ASSERT_TRUE(waitUntil([&] { return landed; }));
  EXPECT_EQ(indexOf(source.buffer(40 * kTenth)), 40);
  EXPECT_FALSE(log.convertedOnMainThread());
}

TEST(VideoPreviewSourceTest, FramesShownLatelyComeBackWithoutDecodingOrConverting) {
  PlayerLog log;
  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra(), log.options());
  seekAndWait(source, 20 * kTenth);
  seekAndWait(source, 21 * kTenth);
  const std::vector<int64_t> seeks = log.seeks();
  // Back and forth between them, and a time inside the frame on screen: all kept.
  for (const int64_t time : {20 * kTenth, 21 * kTenth, 20 * kTenth + kTenth / 2, 21 * kTenth}) {
    seekAndWait(source, time);
    EXPECT_EQ(indexOf(source.buffer(time)), int(time / kTenth)) << time;
  }
  EXPECT_EQ(log.seeks(), seeks);
  // The paused player decodes a few frames ahead meanwhile, but no frame is ever converted twice.
  std::vector<int64_t> converted = log.conversions();
  std::sort(converted.begin(), converted.end());
  EXPECT_EQ(std::adjacent_find(converted.begin(), converted.end()), converted.end());
}

TEST(VideoPreviewSourceTest, StepsInsideTheDecodedGroupDecodeNothing) {
  struct Case {
    const char* name;
    size_t groupBytes;
    std::vector<int64_t> expectedDecoderSeeks;
  };
  // 30 s at 10 fps: key frames at frames 0 and 250. The first seek decodes the first group up to
  // frame 20. Frames 21 and 35 lie past the decoder's position in the same group, so it decodes on
  // however far they are; frame 252 belongs to the next key frame, so it seeks there.
  const fixture::Spec twoGroups{.width = 160, .height = 90, .fps = 10, .frames = 300};
  const Case cases[] = {
      {"kept group", size_t(64) << 20, {20 * kTenth, 252 * kTenth}},
      {"bound of one frame", 1, {20 * kTenth, 19 * kTenth, 18 * kTenth, 252 * kTenth}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex lock;
    std::vector<int64_t> decoderSeeks;
    VideoPreviewSource::Options options;
    options.groupBytes = c.groupBytes;
    options.onDecoderSeek = [&](int64_t time) {
      std::lock_guard guard(lock);
      decoderSeeks.push_back(time);
    };
    VideoPreviewSource source(url(twoGroups), VideoPixelSettings::bgra(), options);
    for (const int frame : {20, 19, 18, 21, 35, 252}) {
      seekAndWait(source, frame * kTenth);
      EXPECT_EQ(indexOf(source.buffer(frame * kTenth)), frame);
    }
    std::lock_guard guard(lock);
    EXPECT_EQ(decoderSeeks, c.expectedDecoderSeeks);
  }
}

TEST(VideoPreviewSourceTest, ASourceReleasedMidSeekRunsNothing) {
  bool ran = false;
  {
    // The player's thread may still be telling after the release; the flag outlives the source.
    const auto told = std::make_shared<std::atomic<bool>>(false);
    VideoPreviewSource::Options options;
    options.afterTelling = [told] { *told = true; };
    VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra(), options);
    source.seek(25 * kTenth, [&ran] { ran = true; });
    // Its landing queued but not yet delivered: the release meets it in the event queue.
    QElapsedTimer bound;
    bound.start();
    while (!*told && bound.elapsed() < 60'000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(*told) << "the seek never landed";
  }
  // The landing queued before the release is delivered now; the player queues none after it.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);

  // Released by one completion of a chain, as a preview replacing its player may: the rest run no
  // more.
  auto held = std::make_unique<VideoPreviewSource>(url(kTenFps), VideoPixelSettings::bgra());
  bool releasedIt = false;
  held->seek(5 * kTenth, [&] {
    held.reset();
    releasedIt = true;
  });
  held->seek(15 * kTenth, [&ran] { ran = true; });
  ASSERT_TRUE(waitUntil([&] { return releasedIt; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

// A preview playing into a smaller view has its player convert that much less from the next frame
// on, and asks for the full size again before it settles: a frame kept from another size is never
// what a seek lands on, though a step back to one would otherwise take it as it is.
TEST(VideoPreviewSourceTest, ASizeAskedForHoldsFromTheNextConversionAndSeeksLandOnNoOther) {
  const VideoPixelSettings full = VideoPixelSettings::bgra();
  VideoPixelSettings half = full;
  half.width = 80;
  half.height = 46;
  struct Case {
    const char* name;
    std::optional<VideoPixelSettings> ask;
    int frame;
    int width;
  };
  const Case cases[] = {
      {"as made", std::nullopt, 12, 160},
      {"halved", half, 20, 80},
      {"a frame kept at full size", std::nullopt, 12, 80},
      {"full again, on a frame kept halved", full, 20, 160},
  };
  VideoPreviewSource source(url(kTenFps), full);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ask) source.convertAt(*c.ask);
    seekAndWait(source, c.frame * kTenth);
    const std::shared_ptr<const PixelBuffer> frame = source.buffer(c.frame * kTenth);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(indexOf(frame), c.frame);
    EXPECT_EQ(frame->width(), c.width);
  }
  EXPECT_EQ(source.decodeWidth(), std::numeric_limits<int64_t>::max()) << "still the source it was made";
}

// A paused player converts what a seek lands on (the frame and the one after it) and nothing ahead
// of it; played, it decodes ahead again.
TEST(VideoPreviewSourceTest, APausedPlayerConvertsOnlyWhatItLandsOn) {
  PlayerLog log;
  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra(), log.options());
  seekAndWait(source, 10 * kTenth);
  // Landing again on a frame it holds converts nothing, and orders this check after whatever the
  // thread did after the first landing.
  seekAndWait(source, 10 * kTenth);
  const std::vector<int64_t> converted = log.conversions();
  ASSERT_FALSE(converted.empty());
  EXPECT_EQ(*std::max_element(converted.begin(), converted.end()), 11 * kTenth);
  source.play();
  EXPECT_TRUE(waitUntil([&] { return log.conversions().size() > 2; }));
}

// A player whose thread is stuck opening its movie (a pipe nobody writes yet) is let go at once:
// releasing a source never waits for its thread on the main thread.
TEST(VideoPreviewSourceTest, ReleasingASourceDoesNotWaitForItsThread) {
  QTemporaryDir dir;
  const QString pipe = dir.filePath(QStringLiteral("movie.mov"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  bool boundPassed = false;
  // Opens the pipe's writing end once the source is gone, so the player's open ends; without the
  // release it does so after a bound that only keeps a broken build from hanging.
  std::thread writer([&] {
    {
      std::unique_lock guard(lock);
      boundPassed = !changed.wait_for(guard, std::chrono::seconds(20), [&] { return released; });
    }
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  });
  bool ranLanding = false;
  {
    VideoPreviewSource source(QUrl::fromLocalFile(pipe), VideoPixelSettings::bgra());
    source.seek(kTenth, [&ranLanding] { ranLanding = true; });
  }
  {
    std::lock_guard guard(lock);
    released = true;
  }
  changed.notify_all();
  writer.join();
  EXPECT_FALSE(boundPassed) << "the source waited for its thread";
  QCoreApplication::processEvents();
  EXPECT_FALSE(ranLanding);
}

// The player's thread stays where it is, just after telling the main thread of a landing, until the
// main thread has taken the frame. Once told, the main thread must not wait for that thread's next
// turn: on few cores, with the thread below it in priority, that turn can be long in coming. The
// bound only keeps a broken build from hanging; passing it is the failure.
TEST(VideoPreviewSourceTest, TheMainThreadTakesALandedFrameWhileThePlayerIsHeld) {
  testing::ThreadHold held;
  VideoPreviewSource::Options options;
  options.afterTelling = held.hook();
  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra(), options);
  seekAndWait(source, 12 * kTenth);
  EXPECT_EQ(indexOf(source.buffer(12 * kTenth)), 12);
  EXPECT_EQ(source.currentTime(), 12 * kTenth);
  held.release();
  EXPECT_FALSE(held.boundPassed()) << "the main thread waited for the player's thread";
}

// Decoding and converting run below the main thread, so on few cores the interface is not kept
// waiting for the player's slices.
TEST(VideoPreviewSourceTest, ThePlayerRunsBelowTheMainThread) {
  std::atomic<int> convertingNice{-100};
  VideoPreviewSource::Options options;
  options.onConvert = [&convertingNice](int64_t) { convertingNice = thisThreadNiceness(); };
  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra(), options);
  seekAndWait(source, 5 * kTenth);
  EXPECT_TRUE(
      testing::sitsBelowTheMainThread(convertingNice.load(), thisThreadNiceness(), WorkPriority::preview));
}

TEST(VideoPreviewSourceTest, BuffersAreHandedOutOncePerNewFrame) {
  VideoPreviewSource unreadable(QUrl::fromLocalFile("/nonexistent/movie.mov"), VideoPixelSettings::bgra());
  EXPECT_EQ(unreadable.buffer(0), nullptr);
  EXPECT_EQ(unreadable.lastTime(), -1);
  // A file that cannot be opened still lands its seeks, with nothing to show.
  seekAndWait(unreadable, kTenth);
  EXPECT_EQ(unreadable.buffer(kTenth), nullptr);
  EXPECT_EQ(unreadable.lastTime(), -1);

  VideoPreviewSource source(url(kTenFps), VideoPixelSettings::bgra());
  seekAndWait(source, 10 * kTenth);
  const std::shared_ptr<const PixelBuffer> tenth = source.buffer(10 * kTenth);
  EXPECT_EQ(indexOf(tenth), 10);
  // No frame newer than the one copied starts by then: the same buffer, and the time it was for.
  EXPECT_EQ(source.buffer(10 * kTenth + 10), tenth);
  EXPECT_EQ(source.lastTime(), 10 * kTenth);
  EXPECT_EQ(source.lastBuffer(), tenth);
  // The landing decoded the frame after it: the tenth is certainly the frame on screen there. Paused
  // there, the player decodes nothing past the eleventh, which may or may not be the frame at 11.5.
  EXPECT_TRUE(source.caughtUp());
  EXPECT_EQ(indexOf(source.buffer(11 * kTenth + kTenth / 2)), 11);
  EXPECT_FALSE(source.caughtUp());
  EXPECT_FALSE(unreadable.caughtUp());
}

// A player of the ten-frames-a-second movie whose own clock never moves, and what its thread did.
struct StillClockPlayer {
  static VideoPreviewSource::Options stillClock(VideoPreviewSource::Options options) {
    options.clock = [] { return int64_t(1'000'000'000); };
    return options;
  }
  PlayerLog log;
  VideoPreviewSource source{url(kTenFps), VideoPixelSettings::bgra(), stillClock(log.options())};
};

// A playing player's clock starts when its seek lands, after the preview's, and trails it: the
// player decodes on to the times the preview asks for, not only a few frames past its own clock,
// and converts only frames that can still be asked for.
TEST(VideoPreviewSourceTest, APlayingPlayerFollowsTheTimesAskedForPastItsClock) {
  StillClockPlayer player;
  PlayerLog& log = player.log;
  VideoPreviewSource& source = player.source;
  seekAndWait(source, 0);
  EXPECT_EQ(indexOf(source.buffer(0)), 0);
  const auto settlesOn = [&source](int frame) { return settlesOnFrame(source, frame); };
  const auto converted = [&](int frame) {
    const std::vector<int64_t> times = log.conversions();
    return std::find(times.begin(), times.end(), frame * kTenth) != times.end();
  };

  // Asked for 2 s on before it plays: frames 2 to 19 are each followed by one starting by then.
  source.buffer(20 * kTenth);
  source.play();
  EXPECT_TRUE(settlesOn(20));
  for (const int64_t time : log.conversions()) EXPECT_TRUE(time <= kTenth || time >= 20 * kTenth) << time;
  // Half a second later, then the frame at the time a step as long again on, before it is asked for.
  EXPECT_TRUE(settlesOn(25));
  EXPECT_TRUE(waitUntil([&] { return converted(30); }));
}

// Playing forwards, a preview asks for one time per output frame, here every fourth frame of the
// movie. The frames between are never seen: those no other frame refers to are not even decoded,
// and none of them is converted. A time off that beat finds its frame late, never the one before it.
TEST(VideoPreviewSourceTest, APlayerDecodesAndConvertsOnlyTheFramesItsPreviewSees) {
  StillClockPlayer player;
  PlayerLog& log = player.log;
  VideoPreviewSource& source = player.source;
  seekAndWait(source, 0);
  source.play();
  const auto settlesOn = [&source](int frame) { return settlesOnFrame(source, frame); };
  for (int frame = 0; frame <= 40; frame += 4) ASSERT_TRUE(settlesOn(frame)) << frame;

  // The preview's beat is known from its second time on. The last frame stays on screen for every
  // later time, so the beat's next time past the end falls on it: a player that got that far ahead
  // rightly converts it.
  for (const int64_t time : log.conversions()) {
    if (time > 4 * kTenth && time != 49 * kTenth) {
      EXPECT_EQ(time % (4 * kTenth), 0) << time / kTenth;
    }
  }
  std::vector<int64_t> decoded = log.decodes();
  std::sort(decoded.begin(), decoded.end());
  std::vector<int> dropped;
  for (int frame = 5; frame < 40; ++frame) {
    if (!std::binary_search(decoded.begin(), decoded.end(), frame * kTenth)) dropped.push_back(frame);
  }
  EXPECT_FALSE(dropped.empty()) << "every frame was decoded";
  for (const int frame : dropped) EXPECT_NE(frame % 4, 0) << frame;

  // Off the beat: a frame the player passed without its picture is late, not the frame before it,
  // until the player, paused, decodes it again.
  ASSERT_TRUE(settlesOn(44));
  source.pause();
  source.buffer(45 * kTenth);
  EXPECT_TRUE(indexOf(source.lastBuffer()) == 45 || !source.caughtUp());
  EXPECT_TRUE(settlesOn(45));

  // A seek to a frame that was dropped brings that very frame.
  ASSERT_FALSE(dropped.empty());
  for (const int frame : {dropped.front(), dropped.back()}) {
    seekAndWait(source, frame * kTenth);
    EXPECT_EQ(indexOf(source.buffer(frame * kTenth)), frame);
    EXPECT_TRUE(source.caughtUp());
  }
}

// A preview that skipped an output frame just after a seek asks for a time two steps on. Told its
// step, the player does not take that gap for its beat, which would have it pass the frame the next
// output frame shows without its picture and make that frame late.
TEST(VideoPreviewSourceTest, AToldStepOutlastsASkippedOutputFrame) {
  StillClockPlayer player;
  VideoPreviewSource& source = player.source;
  source.expectStep(2 * kTenth);
  seekAndWait(source, 0);
  // Both asked before it plays, so nothing is decoded ahead before the second gap is seen.
  source.buffer(0);
  source.buffer(4 * kTenth);  // the output frame at 2 was skipped
  source.play();
  const auto converted = [&](int frame) {
    const std::vector<int64_t> times = player.log.conversions();
    return std::find(times.begin(), times.end(), frame * kTenth) != times.end();
  };
  // Frames are converted in their order: by the time 8 is, 6 was, or was passed over.
  ASSERT_TRUE(waitUntil([&] { return converted(8); }));
  EXPECT_TRUE(converted(6));
  EXPECT_TRUE(settlesOnFrame(source, 6));
}

// Told that playback is about to start, a paused player fills up as a playing one does, its clock
// standing, converting only the frames the told step's output times show; framesAhead counts the
// output times whose frames are in hand, none while a seek is on its way. Started, it plays on
// from them.
TEST(VideoPreviewSourceTest, APlayerToldPlaybackStartsFillsUpWhilePaused) {
  StillClockPlayer player;
  VideoPreviewSource& source = player.source;
  source.expectStep(3 * kTenth);
  seekAndWait(source, 0);
  EXPECT_EQ(source.framesAhead(3), 0u) << "paused, it holds what it landed on";
  source.expectPlay();
  ASSERT_TRUE(waitUntil([&] { return source.framesAhead(3) == 3; }));
  EXPECT_EQ(source.currentTime(), 0);
  EXPECT_EQ(source.rate(), 0);
  for (const int64_t time : player.log.conversions())
    EXPECT_TRUE(time <= kTenth || time % (3 * kTenth) == 0) << time / kTenth;
  for (const int frame : {3, 6, 9}) {
    source.buffer(frame * kTenth);
    EXPECT_EQ(indexOf(source.lastBuffer()), frame);
    EXPECT_TRUE(source.caughtUp());
  }

  source.seek(30 * kTenth, {});
  EXPECT_EQ(source.framesAhead(3), 0u);
  source.play();
  EXPECT_TRUE(settlesOnFrame(source, 33));
}

TEST(VideoPreviewSourceTest, DecodeWidthAndTheClockInFlicks) {
  VideoPixelSettings reduced;
  reduced.width = 640;
  reduced.height = 360;
  EXPECT_EQ(VideoPreviewSource(url(kTenFps), VideoPixelSettings::bgra()).decodeWidth(),
            std::numeric_limits<int64_t>::max());
  VideoPreviewSource source(url(kTenFps), reduced);
  EXPECT_EQ(source.decodeWidth(), 640);
  source.seek(15 * kTenth, {});
  EXPECT_EQ(source.currentTime(), 1'058'400'000);
  EXPECT_FALSE(source.isPlaying());
}

TEST(VideoPreviewSourceTest, PlaysOnItsClockAndPausesAtTheEnd) {
  const fixture::Spec thirty{.width = 160, .height = 90, .fps = 30, .frames = 30};
  auto now = std::make_shared<std::atomic<int64_t>>(1'000'000'000);
  VideoPreviewSource::Options options;
  options.clock = [now] { return now->load(); };
  VideoPreviewSource source(url(thirty), VideoPixelSettings::bgra(), options);
  seekAndWait(source, 0);

  source.play();
  EXPECT_TRUE(source.isPlaying());
  *now += 500'000'000;
  EXPECT_EQ(source.currentTime(), Flicks::perSecond / 2);
  EXPECT_TRUE(waitUntil([&] { return indexOf(source.buffer(source.currentTime())) == 15; }));

  // Half speed backwards, then past the end forwards.
  source.setRate(-0.5);
  *now += 200'000'000;
  EXPECT_EQ(source.currentTime(), Flicks::perSecond * 4 / 10);
  source.play();
  *now += 5'000'000'000;
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.currentTime(), Flicks::perSecond);
  EXPECT_TRUE(waitUntil([&] { return indexOf(source.buffer(source.currentTime())) == 29; }));
}

}  // namespace
}  // namespace zoetra
