// The strip: request times, supersession, failed frames, real movies upright and tone-mapped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Base/PlaybackGate.h"
#include "Base/ProcessPool.h"
#include "Media/ThumbnailCache.h"
#include "Media/ThumbnailFrameMaker.h"
#include "TestMovies.h"

namespace zoetra {
namespace {

using testing::TestMovie;

// Runs the event loop until `done` holds. The limit only stops a broken test from hanging the run.
template <typename Done>
bool spinUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Makes frames whose width tells the request (by path) and whose height is the index.
struct FakeMovies {
  std::mutex lock;
  std::condition_variable changed;
  bool holdFirst = false;  // "first.mov" waits at index 0 until released
  bool released = false;
  bool held = false;
  int opened = 0;
  int finished = 0;
  std::set<int> failing;

  ThumbnailFrameMakerFactory factory() {
    return [this](const QString& path, QSize) -> std::unique_ptr<ThumbnailFrameMaker> {
      std::lock_guard guard(lock);
      ++opened;
      return std::make_unique<Maker>(this, path.endsWith("first.mov") ? 1 : 2);
    };
  }

  struct Maker : ThumbnailFrameMaker {
    Maker(FakeMovies* owner, int tag) : owner(owner), tag(tag) {}
    ~Maker() override {
      std::lock_guard guard(owner->lock);
      ++owner->finished;
      owner->changed.notify_all();
    }
    std::optional<QImage> frame(int index, double) override {
      std::unique_lock guard(owner->lock);
      if (tag == 1 && index == 0 && owner->holdFirst) {
        owner->held = true;
        owner->changed.notify_all();
        owner->changed.wait(guard, [&] { return owner->released; });
      }
      if (owner->failing.count(index)) return std::nullopt;
      QImage image(tag, index + 1, QImage::Format_RGB32);
      image.fill(Qt::gray);
      return image;
    }
    FakeMovies* owner;
    int tag;
  };
};

TEST(ThumbnailCacheTest, TimesAreSliceCentresOnTheSixHundredthGrid) {
  const std::vector<double> times = ThumbnailCache::requestTimes(10 * 705'600'000LL, 24);
  ASSERT_EQ(times.size(), 24u);
  EXPECT_NEAR(times[0], 0.208333, 1e-6);
  EXPECT_NEAR(times[1], 0.625, 1e-9);
  EXPECT_NEAR(times[2], 1.041667, 1e-6);
  EXPECT_NEAR(times[23], 9.791667, 1e-6);
  for (double t : times) EXPECT_DOUBLE_EQ(t * 600, std::round(t * 600));
  EXPECT_TRUE(ThumbnailCache::requestTimes(0, 24).empty());
  EXPECT_TRUE(ThumbnailCache::requestTimes(100, 0).empty());
}

TEST(ThumbnailCacheTest, NothingStartsForAnEmptyRequestButTheStripEmpties) {
  FakeMovies movies;
  ThumbnailCache cache(movies.factory());
  cache.load(QUrl::fromLocalFile("/m/second.mov"), 705'600'000, 3, 10);
  ASSERT_TRUE(spinUntil([&] { return cache.images().size() == 3; }));
  cache.load(QUrl::fromLocalFile("/m/second.mov"), 0, 3, 10);
  EXPECT_TRUE(cache.images().isEmpty());
  cache.load(QUrl::fromLocalFile("/m/second.mov"), 705'600'000, 0, 10);
  EXPECT_TRUE(cache.images().isEmpty());
  EXPECT_EQ(cache.generation(), 3);
  // Bounds only a hang, which ends the executable, naming it.
  if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  QCoreApplication::processEvents();
  EXPECT_EQ(movies.opened, 1);
  EXPECT_TRUE(cache.images().isEmpty());
}

TEST(ThumbnailCacheTest, ASupersededRequestPublishesNothing) {
  FakeMovies movies;
  movies.holdFirst = true;
  ThumbnailCache cache(movies.factory());
  cache.load(QUrl::fromLocalFile("/m/first.mov"), 705'600'000, 4, 10);
  {
    std::unique_lock guard(movies.lock);
    movies.changed.wait(guard, [&] { return movies.held; });
  }
  cache.load(QUrl::fromLocalFile("/m/second.mov"), 705'600'000, 4, 10);
  ASSERT_TRUE(spinUntil([&] { return cache.images().size() == 4; }));
  {
    std::lock_guard guard(movies.lock);
    movies.released = true;
    movies.changed.notify_all();
  }
  if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  QCoreApplication::processEvents();  // delivers whatever the first request still posted
  ASSERT_EQ(movies.finished, 2);
  for (const QImage& image : cache.images()) EXPECT_EQ(image.width(), 2);
  EXPECT_EQ(cache.images().size(), 4);
}

TEST(ThumbnailCacheTest, AFailedFrameLeavesOnlyItsIndexMissing) {
  FakeMovies movies;
  movies.failing = {3};
  ThumbnailCache cache(movies.factory());
  cache.load(QUrl::fromLocalFile("/m/second.mov"), 705'600'000, 6, 10);
  if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  ASSERT_TRUE(spinUntil([&] { return cache.images().size() == 5; }));
  EXPECT_FALSE(cache.images().contains(3));
  EXPECT_TRUE(cache.images().contains(4));
  EXPECT_EQ(cache.images().value(4).height(), 5);
}

TEST(ThumbnailCacheTest, ReleasedCacheIsNeverWrittenTo) {
  FakeMovies movies;
  auto cache = std::make_unique<ThumbnailCache>(movies.factory());
  cache->load(QUrl::fromLocalFile("/m/second.mov"), 705'600'000, 24, 10);
  cache.reset();
  if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  QCoreApplication::processEvents();  // would touch the freed cache if it were not held weakly
}

// A strip waiting for playback to pause never keeps its pool thread once nobody wants its frames,
// nor the application's end waiting for a preview that still plays.
TEST(ThumbnailCacheTest, AStripWaitingForPlaybackGivesUp) {
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<ThumbnailCache>&)> giveUp;
  };
  const Case cases[] = {
      {"superseded", [](auto& cache) { cache->load(QUrl::fromLocalFile("/m/second.mov"), 0, 3, 10); }},
      {"released", [](auto& cache) { cache.reset(); }},
      {"the application ends", [](auto&) { finishBackgroundWork(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMovies movies;
    auto cache = std::make_unique<ThumbnailCache>(movies.factory());
    const PlaybackGate::Playing playing;
    cache->load(QUrl::fromLocalFile("/m/second.mov"), 705'600'000, 3, 10);
    ASSERT_TRUE(spinUntil([&] {
      const std::lock_guard guard(movies.lock);
      return PlaybackGate::waiting() == 1 || movies.finished > 0;
    }));
    ASSERT_EQ(PlaybackGate::waiting(), 1);
    c.giveUp(cache);
    ASSERT_TRUE(ThumbnailCache::pool().waitForDone(60'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(movies.finished, 1);
    if (cache) {
      EXPECT_TRUE(cache->images().isEmpty());
    }
  }
}

// Real movies through the real maker.
class MovieStripTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;

  QMap<int, QImage> strip(const QString& name, const TestMovie& movie, int64_t duration, int count,
                          double height) {
    const QString path = dir.filePath(name);
    testing::writeTestMovie(path, movie);
    ThumbnailCache cache;
    cache.load(QUrl::fromLocalFile(path), duration, count, height);
    if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
    QCoreApplication::processEvents();
    return cache.images();
  }
};

TEST_F(MovieStripTest, PortraitMovieComesOutUpright) {
  // Stored 96 x 48 and turned a quarter clockwise: the stored left columns are the upright top.
  TestMovie movie{.width = 96, .height = 48, .frames = 30, .matrix = std::array<double, 4>{0, 1, -1, 0}};
  movie.paint = [](int, uint8_t* bgra, int stride) {
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 96; ++x) {
        uint8_t* p = bgra + y * stride + x * 4;
        const bool band = x < 24;
        p[0] = band ? 0 : 200;
        p[1] = band ? 0 : 200;
        p[2] = band ? 255 : 200;
        p[3] = 255;
      }
    }
  };
  const QMap<int, QImage> images = strip("portrait.mov", movie, 705'600'000, 4, 40);
  ASSERT_EQ(images.size(), 4);
  for (const QImage& image : images) {
    // Fits 160 x 80 upright: 40 x 80.
    ASSERT_EQ(image.size(), QSize(40, 80));
    const QRgb top = image.pixel(20, 5);
    const QRgb bottom = image.pixel(20, 70);
    EXPECT_GT(qRed(top), 200);
    EXPECT_LT(qGreen(top), 60);
    EXPECT_NEAR(qRed(bottom), qGreen(bottom), 12);
  }
  // ZT_STRIP_PNG=<file> saves the strip side by side, to look at.
  if (const char* out = std::getenv("ZT_STRIP_PNG")) {
    QImage sheet(40 * 4 + 3 * 4, 80, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (int i = 0; i < 4; ++i) {
      for (int y = 0; y < 80; ++y) {
        std::memcpy(sheet.scanLine(y) + i * 44 * 4, images[i].constScanLine(y), 40 * 4);
      }
    }
    sheet.save(QString::fromLocal8Bit(out));
  }
}

TEST_F(MovieStripTest, FlatGreyHLGToneMapsToNeutralGrey) {
  TestMovie movie{.width = 64,
                  .height = 32,
                  .frames = 10,
                  .primaries = AVCOL_PRI_BT2020,
                  .transfer = AVCOL_TRC_ARIB_STD_B67,
                  .colorSpace = AVCOL_SPC_BT2020_NCL,
                  .tenBit = true};
  const QMap<int, QImage> images = strip("hlg.mov", movie, 705'600'000 / 3, 2, 16);
  ASSERT_EQ(images.size(), 2);
  const QRgb pixel = images.first().pixel(10, 8);
  EXPECT_NEAR(qRed(pixel), qGreen(pixel), 3);
  EXPECT_NEAR(qBlue(pixel), qGreen(pixel), 3);
  EXPECT_GT(qGreen(pixel), 40);
  EXPECT_LT(qGreen(pixel), 230);
}

// A strip frame decodes up to seconds of movie from its key frame: while a preview plays it stands
// aside between packets, not only between frames, and goes on once playback pauses, or gives up
// when its request does.
TEST_F(MovieStripTest, AFrameStandsAsideBetweenPacketsWhileAPreviewPlays) {
  const QString path = dir.filePath("long.mov");
  testing::writeTestMovie(path, TestMovie{.width = 64, .height = 48, .frames = 30});
  for (const bool givingUp : {false, true}) {
    SCOPED_TRACE(givingUp ? "given up" : "playback pauses");
    const std::unique_ptr<ThumbnailFrameMaker> maker = openMovieThumbnailMaker(path, QSize(32, 24));
    ASSERT_TRUE(maker);
    std::atomic<bool> givenUp = false;
    maker->yieldToPlayback([&givenUp] { return givenUp.load(); });
    std::optional<PlaybackGate::Playing> playing;
    playing.emplace();
    std::atomic<bool> done = false;
    std::optional<QImage> image;
    std::thread making([&] {
      image = maker->frame(0, 0.5);
      done = true;
    });
    const bool stoodAside = spinUntil([&] { return PlaybackGate::waiting() == 1 || done; }) && !done;
    if (givingUp) {
      givenUp = true;
      PlaybackGate::wake();
    } else {
      playing.reset();
    }
    making.join();
    EXPECT_TRUE(stoodAside);
    EXPECT_EQ(image.has_value(), !givingUp);
  }
}

TEST_F(MovieStripTest, UnreadableOrCutMoviesLeaveIndicesMissing) {
  QFile text(dir.filePath("a.mov"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a movie");
  text.close();
  ThumbnailCache cache;
  cache.load(QUrl::fromLocalFile(text.fileName()), 705'600'000, 5, 20);
  if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  QCoreApplication::processEvents();
  EXPECT_TRUE(cache.images().isEmpty());

  // A movie cut in half with its index in front: the first half of the strip, nothing after.
  const QString path = dir.filePath("cut.mov");
  TestMovie movie{.width = 320, .height = 240, .frames = 30, .keyframeInterval = 5, .movflags = "faststart"};
  movie.paint = [](int index, uint8_t* bgra, int stride) {
    // Busy pictures, so the frames and not the index make up most of the file.
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320 * 4; ++x)
        bgra[y * stride + x] = uint8_t((x * 31 + y * 17 + index * 13) * (x ^ y));
    }
  };
  testing::writeTestMovie(path, movie);
  QFile cut(path);
  ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
  cut.resize(cut.size() / 2);
  cut.close();
  cache.load(QUrl::fromLocalFile(path), 705'600'000, 6, 20);
  if (!ThumbnailCache::pool().waitForDone(300'000)) qFatal("the pool's work did not end within 5 minutes");
  QCoreApplication::processEvents();
  EXPECT_TRUE(cache.images().contains(0));
  EXPECT_FALSE(cache.images().contains(5));
}

}  // namespace
}  // namespace zoetra
