// Tests of the preview controller with a fake view, a fake host clock and fake video players:
// configuration, the playback clock, draw pacing, statistics, the source view, the GIF look and the
// canvas snapshot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <thread>

#include "../Support/LoweredNiceness.h"
#include "Base/PlaybackGate.h"
#include "Base/ThreadPriority.h"
#include "Engine/EngineProject.h"
#include "Export/FrameRenderer.h"
#include "ExportProjects.h"
#include "Media/FixtureVideoWriter.h"
#include "Media/PixelBuffer.h"
#include "Media/ThumbnailCache.h"
#include "Playback/PreviewController.h"
#include "SessionQuantizer.h"

namespace zoetra {
namespace {

constexpr int64_t kSecond = PreviewController::flicksPerSecond;

// Notes the threads it is drawn into and presented on.
class FakeDrawable : public PreviewDrawable {
 public:
  FakeDrawable(int width, int height, std::vector<std::function<void(double)>>& handlers, int& presents)
      : texture_(*Texture::make(width, height, PixelFormat::bgra8Srgb)),
        handlers_(handlers),
        presents_(presents) {}
  const Texture& texture() const override {
    std::lock_guard lock(mutex_);
    drawnOn_ = QThread::currentThread();
    return texture_;
  }
  void addPresentedHandler(std::function<void(double)> handler) override {
    handlers_.push_back(std::move(handler));
  }
  void present() override {
    presentedOn = QThread::currentThread();
    ++presents_;
  }
  QThread* drawnOn() const {
    std::lock_guard lock(mutex_);
    return drawnOn_;
  }

  QThread* presentedOn = nullptr;

 private:
  Texture texture_;
  std::vector<std::function<void(double)>>& handlers_;
  int& presents_;
  mutable std::mutex mutex_;
  mutable QThread* drawnOn_ = nullptr;
};

class FakeView : public PreviewView {
 public:
  bool isPaused() const override { return paused; }
  void setPaused(bool p) override { paused = p; }
  bool drawsOnDemand() const override { return onDemand; }
  void setDrawsOnDemand(bool on) override { onDemand = on; }
  int preferredFramesPerSecond() const override { return preferred; }
  void setPreferredFramesPerSecond(int rate) override { preferred = rate; }
  int maximumFramesPerSecond() const override { return maximum; }
  void setNeedsDisplay() override { ++needsDisplay; }
  void drawNow() override { draw(); }
  std::shared_ptr<PreviewDrawable> currentDrawable() override {
    last = std::make_shared<FakeDrawable>(width, height, handlers, presents);
    return last;
  }
  void setDelegate(Delegate d) override { delegate = std::move(d); }

  // Draws, then waits for the picture to come back from the composing thread, as the screen would.
  // The composing thread runs at the lowest priority, which a busy machine starves for long: the
  // bound only catches a hang, and says so rather than let the test read the picture before.
  void draw() {
    if (delegate.draw) delegate.draw();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (composing && composing()) {
      if (std::chrono::steady_clock::now() >= limit) {
        ADD_FAILURE() << "the composing thread is still at work after three minutes";
        return;
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
  }
  // Runs the presented handlers as the screen would, at `time`.
  void presented(double time) {
    for (auto& handler : std::exchange(handlers, {})) handler(time);
  }
  const Texture& shown() const { return last->texture(); }

  bool paused = false, onDemand = false;
  int preferred = 0, maximum = 120, needsDisplay = 0, presents = 0;
  int width = 32, height = 18;
  Delegate delegate;
  std::function<bool()> composing;
  std::vector<std::function<void(double)>> handlers;
  std::shared_ptr<FakeDrawable> last;
};

// Seeks land when the test says, as the real source's chains do: every completion asked for since the
// chain started runs at the landing, in order. Frames arrive only after a landing, one new frame per
// new time.
class FakePlayer : public PreviewPlayer {
 public:
  explicit FakePlayer(const VideoPixelSettings& settings, int width, int height)
      : settings(settings), frame(PixelBuffer::make(width, height)) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = frame->mutableRow(y) + 4 * x;
        p[0] = uint8_t(x < width / 2 ? 0 : 255);  // blue on the right half
        p[1] = 0;
        p[2] = uint8_t(x < width / 2 ? 255 : 0);  // red on the left
        p[3] = 255;
      }
  }
  void seek(int64_t time, std::function<void()> completion) override {
    seeks.push_back(time);
    convertingAtSeek = converting;
    now = time;
    inFlight = true;
    if (completion) pending.push_back(std::move(completion));
  }
  void land(bool deliver = true) {
    inFlight = false;
    deliverable = deliver;
    last = -1;  // as the real source: a landed frame is new, even at the time copied last
    for (const auto& done : std::exchange(pending, {})) done();
  }
  std::shared_ptr<const PixelBuffer> buffer(int64_t itemTime) override {
    if (deliverable && itemTime != last) {
      last = itemTime;
      // As the real source, the frame handed out before is let go of here, on the caller's thread.
      // Pixels of their own, as the real source's frames: the compositor keeps a reduction for as
      // long as a layer's pixels stay the same.
      std::shared_ptr<PixelBuffer> own = frame;
      if (releases) {
        own = PixelBuffer::make(frame->width(), frame->height());
        for (int y = 0; y < frame->height(); ++y)
          std::memcpy(own->mutableRow(y), frame->row(y), size_t(frame->width()) * 4);
      }
      copied = releases
                   ? std::shared_ptr<const PixelBuffer>(own.get(),
                                                        [keep = own, log = releases](const PixelBuffer*) {
                                                          std::lock_guard lock(log->mutex);
                                                          log->threads.push_back(QThread::currentThread());
                                                        })
                   : frame;
    }
    return copied;
  }
  void expectStep(int64_t step) override { told = step; }
  void expectPlay() override { playExpected = true; }
  size_t framesAhead(size_t most) const override { return std::min(ahead, most); }
  void convertAt(const VideoPixelSettings& s) override { converting = s; }
  int64_t currentTime() const override { return now; }
  void setRate(double r) override { rate_ = r; }
  double rate() const override { return rate_; }
  int64_t lastTime() const override { return last; }
  bool caughtUp() const override { return !behind; }
  int64_t decodeWidth() const override {
    return settings.width ? *settings.width : std::numeric_limits<int64_t>::max();
  }

  // The threads on which the frames handed out were let go of last.
  struct Releases {
    std::mutex mutex;
    std::vector<QThread*> threads;
  };

  VideoPixelSettings settings;
  std::optional<VideoPixelSettings> converting;  // as told last
  std::optional<VideoPixelSettings> convertingAtSeek;
  std::shared_ptr<PixelBuffer> frame;
  std::shared_ptr<const PixelBuffer> copied;
  // When set, every new frame is a buffer of its own whose last letting go is noted here.
  std::shared_ptr<Releases> releases;
  std::vector<int64_t> seeks;
  std::vector<std::function<void()>> pending;
  bool inFlight = false, deliverable = false, behind = false, playExpected = false;
  int64_t now = 0, last = -1, told = -1;
  // The output frames in hand, as framesAhead tells them.
  size_t ahead = std::numeric_limits<size_t>::max();
  double rate_ = 0;
};

struct ProjectSpec {
  int64_t fpsNum = 12, fpsDen = 1, speedPct = 100, rangeStart = 0, rangeEnd = 2 * kSecond;
  int64_t canvasWidth = 64, canvasHeight = 36;
  bool video = false;        // a 1920 × 1080 video clip "cv" over the whole range, track 0
  bool secondVideo = false;  // another, "cw", on track 1
  QString imagePath = {};    // a still image clip "ci" on top
  int imageWidth = 8, imageHeight = 8;
  int64_t clipSpeedPct = 100;  // the video clips'
};

class PreviewControllerTest : public ::testing::Test {
 protected:
  PreviewControllerTest() {
    PreviewController::Options options;
    options.hostTime = [this] { return host; };
    options.players = [this](const QUrl&, const VideoPixelSettings& settings) {
      auto made = std::make_unique<FakePlayer>(settings, videoWidth, videoHeight);
      made_.push_back(made.get());
      return made;
    };
    options.decodeNeed = [this](const ProjectSnapshot&, const ZtLayer& layer) {
      return need ? *need
                  : std::pair{double(std::hypot(layer.transform[0], layer.transform[1])),
                              double(std::hypot(layer.transform[2], layer.transform[3]))};
    };
    controller = std::make_unique<PreviewController>(std::move(options));
    view.composing = [this] { return controller->composing(); };
  }

  void configure(const ProjectSpec& spec) {
    nlohmann::json assets = nlohmann::json::array(), tracks = nlohmann::json::array();
    std::map<uint32_t, ExportSourceInfo> media;
    auto addVideo = [&](const char* asset, const char* clip) {
      assets.push_back({{"id", asset},
                        {"kind", "video"},
                        {"path", std::string("/fake/") + asset + ".mov"},
                        {"width", 1920},
                        {"height", 1080},
                        {"duration", 10 * kSecond},
                        {"fps_num", 30},
                        {"fps_den", 1}});
      media[uint32_t(assets.size() - 1)] = {QUrl::fromLocalFile(QStringLiteral("/fake/%1.mov").arg(asset)),
                                            videoRotation,
                                            ExportSourceInfo::Kind::video,
                                            {},
                                            1920,
                                            1080};
      tracks.push_back({{"id", std::string("t") + clip},
                        {"clips",
                         {{{"id", clip},
                           {"asset", asset},
                           {"source_out", spec.rangeEnd},
                           {"speed_pct", spec.clipSpeedPct}}}}});
    };
    if (spec.video) addVideo("v", "cv");
    if (spec.secondVideo) addVideo("w", "cw");
    if (!spec.imagePath.isEmpty()) {
      assets.push_back({{"id", "i"},
                        {"kind", "image"},
                        {"path", spec.imagePath.toStdString()},
                        {"width", spec.imageWidth},
                        {"height", spec.imageHeight},
                        {"duration", 0},
                        {"fps_num", 0},
                        {"fps_den", 1}});
      media[uint32_t(assets.size() - 1)] = {QUrl::fromLocalFile(spec.imagePath),
                                            0,
                                            ExportSourceInfo::Kind::image,
                                            {},
                                            spec.imageWidth,
                                            spec.imageHeight};
      tracks.push_back(
          {{"id", "ti"}, {"clips", {{{"id", "ci"}, {"asset", "i"}, {"source_out", spec.rangeEnd}}}}});
    }
    const nlohmann::json document = {
        {"schema_version", 10},
        {"canvas", {{"width", spec.canvasWidth}, {"height", spec.canvasHeight}, {"background", "#336699FF"}}},
        {"output",
         {{"fps_num", spec.fpsNum},
          {"fps_den", spec.fpsDen},
          {"speed_pct", spec.speedPct},
          {"range_start", spec.rangeStart},
          {"range_end", spec.rangeEnd}}},
        {"assets", assets},
        {"tracks", tracks}};
    project = std::make_shared<EngineProject>(QByteArray::fromStdString(document.dump()));
    controller->configure(project, project->snapshot(), media);
  }

  QString writePng(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(QStringLiteral("%1x%2.png").arg(width).arg(height));
    image.save(path);
    return path;
  }

  FakePlayer* fake(const QString& clipID) const {
    return static_cast<FakePlayer*>(controller->player(clipID));
  }

  // One video clip, shown, then played with the clock's seek landed: its player runs at the clip's rate.
  FakePlayer* playVideo() {
    controller->attach(&view);
    configure({.video = true});
    FakePlayer* player = fake(QStringLiteral("cv"));
    player->land();
    controller->play();
    player->land();
    return player;
  }

  double host = 100;
  int videoWidth = 1920, videoHeight = 1080, videoRotation = 0;
  std::optional<std::pair<double, double>> need;
  QTemporaryDir dir;
  FakeView view;
  std::vector<FakePlayer*> made_;
  std::shared_ptr<EngineProject> project;
  std::unique_ptr<PreviewController> controller;
};

TEST_F(PreviewControllerTest, ConfigureSetsTheFrameGridTheRangeTheCanvasAndDropsPlayersOfDeletedClips) {
  struct Case {
    int64_t num, den, frame;
  };
  for (const Case& c : {Case{12, 1, 58'800'000}, {24, 1, 29'400'000}, {30000, 1001, 23'543'520}}) {
    configure({.fpsNum = c.num, .fpsDen = c.den});
    EXPECT_EQ(controller->frameFlicks(), c.frame) << c.num << "/" << c.den;
  }
  configure({.rangeStart = 0, .rangeEnd = 0});
  EXPECT_EQ(controller->playRange(), (std::pair<int64_t, int64_t>{0, 1}));

  configure({.canvasWidth = 48, .canvasHeight = 27});
  ASSERT_TRUE(controller->canvasTexture());
  const Texture first = *controller->canvasTexture();
  configure({.fpsNum = 24, .canvasWidth = 48, .canvasHeight = 27});
  EXPECT_TRUE(controller->canvasTexture()->sharesPixelsWith(first));
  configure({.canvasWidth = 64, .canvasHeight = 36});
  EXPECT_EQ(controller->canvasTexture()->width(), 64);
  EXPECT_FALSE(controller->canvasTexture()->sharesPixelsWith(first));

  // Both videos get players when shown; deleting one pauses and drops its player only.
  controller->attach(&view);
  configure({.video = true, .secondVideo = true});
  ASSERT_EQ(controller->playerCount(), 2u);
  FakePlayer* kept = fake(QStringLiteral("cv"));
  FakePlayer* dropped = fake(QStringLiteral("cw"));
  dropped->setRate(1);
  kept->setRate(1);
  configure({.video = true});
  EXPECT_EQ(controller->playerCount(), 1u);
  EXPECT_EQ(fake(QStringLiteral("cv")), kept);
  EXPECT_EQ(kept->rate(), 1);
}

TEST_F(PreviewControllerTest, DrawsWithoutAProjectOrViewDoNothing) {
  controller->show(0);
  controller->attach(&view);
  view.draw();
  EXPECT_EQ(view.presents, 0);
  EXPECT_FALSE(controller->snapshotCanvas());
  controller->play();  // plays the clock, even with nothing to draw
  EXPECT_TRUE(controller->isPlaying());
  host += 0.5;
  view.draw();
  EXPECT_EQ(view.presents, 0);
}

TEST_F(PreviewControllerTest, ThePlaybackClockSnapsToTheFrameGridLoopsAndCountsSkippedFrames) {
  controller->attach(&view);
  configure({.imagePath = writePng(8, 8, Qt::red)});
  std::vector<int64_t> told;
  controller->setOnPlaybackTime([&](int64_t t) { told.push_back(t); });

  controller->play();
  EXPECT_EQ(view.preferred, 60);  // capped below the screen's 120
  EXPECT_FALSE(view.paused);
  EXPECT_FALSE(view.onDemand);
  view.draw();
  EXPECT_EQ(view.presents, 1);
  host += 0.03;  // the same frame at 12 fps: nothing new, nothing stale, no present
  view.draw();
  EXPECT_EQ(view.presents, 1);
  host += 3.0 / 12;  // frame 0 to frame 3: two skipped
  view.draw();
  EXPECT_EQ(controller->stats().skippedFrames, 2);
  host = 100 + 1.05;
  view.draw();
  EXPECT_EQ(controller->playhead(), 705'600'000);
  EXPECT_EQ(controller->stats().skippedFrames, 2 + 8);
  host = 100 + 2.0;  // past the end: loops to the start, no skip counted for the loop
  view.draw();
  EXPECT_EQ(controller->playhead(), 0);
  EXPECT_EQ(controller->stats().skippedFrames, 10);
  EXPECT_EQ(controller->stats().framesDrawn, 4);
  EXPECT_EQ(told.back(), 0);

  // Twice the speed: half a second of host time is a second of output.
  controller->pause();
  configure({.speedPct = 200, .imagePath = writePng(8, 8, Qt::red)});
  controller->play();
  host += 0.5;
  view.draw();
  EXPECT_EQ(controller->playhead(), kSecond);

  // Backwards from 0.1 s: 0.2 s later the clock wraps to the last frame and goes on backwards.
  controller->pause();
  configure({.imagePath = writePng(8, 8, Qt::red)});
  controller->show(kSecond / 10);
  controller->play();
  controller->setShuttleRate(-1);
  host += 0.2;
  view.draw();
  EXPECT_EQ(controller->playhead(), 2 * kSecond - kSecond / 12);
  host += 1.0 / 12;
  view.draw();
  EXPECT_EQ(controller->playhead(), 2 * kSecond - 2 * (kSecond / 12));

  // Pause sets the shuttle back to 1 and shows the playhead once; play at the end starts over.
  const int before = view.presents;
  controller->pause();
  EXPECT_EQ(controller->shuttleRate(), 1);
  EXPECT_TRUE(view.paused);
  EXPECT_TRUE(view.onDemand);
  view.draw();
  view.draw();
  EXPECT_EQ(view.presents, before + 1);
  controller->show(2 * kSecond);
  controller->play();
  EXPECT_EQ(controller->playhead(), 0);
}

TEST_F(PreviewControllerTest, AScrubWaitsForFreshVideoFramesOrThirtyDraws) {
  controller->attach(&view);
  configure({.imagePath = writePng(8, 8, Qt::red)});
  // Without videos the next draw presents.
  controller->show(kSecond / 2);
  view.draw();
  EXPECT_EQ(view.presents, 1);

  EXPECT_EQ(controller->stats().scrubReadyMs.size(), 1u) << "a scrub without videos is ready at once";

  configure({.video = true});
  view.draw();  // configure's own show
  view.presented(host);
  controller->resetStats();
  const int base = view.presents;
  controller->show(kSecond);
  FakePlayer* player = fake(QStringLiteral("cv"));
  ASSERT_TRUE(player);
  EXPECT_FALSE(view.paused);  // woken for the seek
  view.draw();
  EXPECT_EQ(view.presents, base) << "held back while the seek is in flight";
  host += 0.05;
  player->land();  // draws at once: the frame is fresh, so it presents
  EXPECT_EQ(view.presents, base + 1);
  ASSERT_EQ(controller->stats().scrubSeekMs.size(), 1u);
  EXPECT_NEAR(controller->stats().scrubSeekMs[0], 50, 1e-6);
  ASSERT_EQ(controller->stats().scrubReadyMs.size(), 1u);
  view.presented(host + 0.016);
  ASSERT_EQ(controller->stats().scrubLatenciesMs.size(), 1u);
  EXPECT_NEAR(controller->stats().scrubLatenciesMs[0], 66, 1e-6);

  // A second show while the first one's seek is in flight: the landing records nothing.
  controller->show(kSecond + kSecond / 12);
  host += 0.01;
  controller->show(kSecond + 2 * (kSecond / 12));
  player->land();
  EXPECT_EQ(controller->stats().scrubSeekMs.size(), 1u);

  // A frame that never turns fresh presents on the 30th draw after the landing.
  controller->show(kSecond / 4);
  player->land(/*deliver*/ false);
  const int landed = view.presents;
  for (int i = 0; i < 28; ++i) view.draw();  // the landing drew once already
  EXPECT_EQ(view.presents, landed);
  view.draw();
  EXPECT_EQ(view.presents, landed + 1);
}

// What a window snapshot waits for: a canvas captured before its video's seek lands shows an empty
// or earlier picture.
TEST_F(PreviewControllerTest, APictureIsDueUntilTheSeekLandsAndThePictureAtThePlayheadIsComposed) {
  controller->attach(&view);
  configure({.video = true});  // shows the playhead: its player seeks
  FakePlayer* player = fake(QStringLiteral("cv"));
  ASSERT_TRUE(player);
  view.draw();
  EXPECT_TRUE(controller->pictureDue()) << "the seek is in flight";
  player->land();  // a fresh frame: drawn and composed at once
  EXPECT_FALSE(controller->pictureDue());

  // A landing without a fresh frame waits for one for thirty draws, then presents what it has.
  controller->show(kSecond / 4);
  player->land(/*deliver*/ false);
  for (int i = 0; i < 28; ++i) {
    EXPECT_TRUE(controller->pictureDue()) << "draw " << i;
    view.draw();
  }
  view.draw();
  EXPECT_FALSE(controller->pictureDue());

  // A seek for a clip no longer under the playhead awaits nothing.
  controller->show(kSecond / 2);
  configure({.rangeEnd = kSecond / 4});
  view.draw();
  EXPECT_FALSE(controller->pictureDue());
}

// The canvas decodes a video as the exporter does, at its need and no larger: every extra pixel is
// converted and reduced again on every frame. The source view, which draws the clip up to 960 wide,
// asks that much of a player of its own, sought at once when paused.
TEST_F(PreviewControllerTest, VideoDecodesAtTheExportersNeedAndALargerNeedMakesANewPlayer) {
  controller->attach(&view);
  need = std::pair{400.0, 225.0};
  configure({.video = true});
  FakePlayer* small = fake(QStringLiteral("cv"));
  ASSERT_TRUE(small && small->settings.width);
  EXPECT_EQ(*small->settings.width, 400);
  EXPECT_EQ(*small->settings.height, 226);
  need = std::pair{380.0, 214.0};  // within the decode: kept
  controller->show(kSecond / 3);
  EXPECT_EQ(fake(QStringLiteral("cv")), small);

  controller->setSourceClip(QStringLiteral("cv"));
  FakePlayer* source = fake(QStringLiteral("cv"));
  EXPECT_NE(source, small);
  ASSERT_TRUE(source->settings.width);
  EXPECT_EQ(*source->settings.width, 960);
  EXPECT_EQ(source->seeks, std::vector<int64_t>{kSecond / 3}) << "a paused preview seeks the new player";
  source->land();
  view.draw();
  EXPECT_EQ(controller->snapshotCanvas()->size(), QSize(960, 540));
  controller->setSourceClip(std::nullopt);
  controller->show(kSecond / 2);
  EXPECT_EQ(fake(QStringLiteral("cv")), source) << "a larger decode serves the canvas too";

  need = std::pair{1800.0, 1012.0};
  controller->show(kSecond / 2);
  FakePlayer* large = fake(QStringLiteral("cv"));
  EXPECT_NE(large, source);
  EXPECT_FALSE(large->settings.width) << "full size";
  EXPECT_EQ(made_.size(), 3u);
}

// Half pure red, half pure blue, opaque.
std::vector<uint8_t> redAndBlue(int width, int height) {
  std::vector<uint8_t> frame(size_t(width) * height * 4);
  for (size_t i = 0; i < frame.size() / 4; ++i) {
    const bool red = i % size_t(width) < size_t(width) / 2;
    frame[i * 4 + 0] = red ? 0 : 255;
    frame[i * 4 + 2] = red ? 255 : 0;
    frame[i * 4 + 3] = 255;
  }
  return frame;
}

// A four-colour palette from a frame of pure red and pure blue, without dithering.
std::shared_ptr<testing::SessionQuantizer> quantizerOf(int width, int height) {
  const std::vector<uint8_t> frame = redAndBlue(width, height);
  return std::make_shared<testing::SessionQuantizer>(width, height, frame.data(), width * 4, 4,
                                                     ProjectSnapshot::Dither::none);
}

std::set<QRgb> coloursOf(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return colours;
}

// Playing into a view smaller than the canvas, the composer draws the canvas at the view's size, so
// the player converts only what that shows; pausing asks for the canvas's need again before its
// seek, so the frame it settles on is the exporter's. Neither replaces the player.
TEST_F(PreviewControllerTest, PlayingIntoASmallerViewConvertsWhatItShowsAndPausingTheCanvassNeed) {
  struct Case {
    const char* name;
    int viewWidth, viewHeight;
    bool gifLook;
    std::optional<int> playingWidth;  // none: the canvas's need
  };
  const Case cases[] = {
      {"a view half the canvas", 32, 18, false, 32},
      {"a view as large as the canvas", 64, 36, false, std::nullopt},
      {"the GIF look, at the canvas's size", 32, 18, true, std::nullopt},
  };
  controller->attach(&view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.width = c.viewWidth;
    view.height = c.viewHeight;
    controller->setGifSession(c.gifLook ? quantizerOf(64, 36) : nullptr);
    configure({.video = true});
    FakePlayer* player = fake(QStringLiteral("cv"));
    player->land();  // draws the paused frame
    ASSERT_TRUE(player->settings.width);
    EXPECT_EQ(*player->settings.width, 64);
    controller->play();
    ASSERT_TRUE(player->converting);
    EXPECT_EQ(player->converting->width, c.playingWidth ? c.playingWidth : player->settings.width);
    EXPECT_EQ(player->convertingAtSeek, player->converting) << "asked before the seek that starts playback";
    player->land();
    host += 1.0 / 12;
    view.draw();
    EXPECT_EQ(player->converting->width, c.playingWidth ? c.playingWidth : player->settings.width);

    controller->pause();
    EXPECT_EQ(fake(QStringLiteral("cv")), player);
    EXPECT_EQ(player->convertingAtSeek, player->settings) << "the pause's seek lands at the canvas's need";
    player->land();
    EXPECT_EQ(player->converting, player->settings);
  }
}

TEST_F(PreviewControllerTest, TheSourceViewShowsOneClipUprightAtMost960Wide) {
  controller->attach(&view);
  videoRotation = 90;
  configure({.video = true});
  controller->setSourceClip(QStringLiteral("cv"));
  fake(QStringLiteral("cv"))->land();
  const auto turned = controller->snapshotCanvas();
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->size(), QSize(960, 1706));
  // The frame's left half is red; turned a quarter clockwise, the red half is on top.
  EXPECT_EQ(turned->pixel(480, 100), qRgb(255, 0, 0));
  EXPECT_EQ(turned->pixel(480, 1600), qRgb(0, 0, 255));

  configure({.imagePath = writePng(4000, 1, Qt::green), .imageWidth = 4000, .imageHeight = 1});
  controller->setSourceClip(QStringLiteral("ci"));
  view.draw();
  EXPECT_EQ(controller->snapshotCanvas()->size(), QSize(960, 1));
}

TEST_F(PreviewControllerTest, TheGifLookShowsThePaletteOfAMatchingSessionOnly) {
  controller->attach(&view);
  configure({.imagePath = writePng(8, 8, Qt::red)});
  // Before any presentation the snapshot is the canvas as it stands; the model asks through its
  // preview interface.
  const auto before = static_cast<const DocumentPreview&>(*controller).snapshotCanvas();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size(), QSize(64, 36));

  view.draw();
  const std::set<QRgb> plain = coloursOf(*controller->snapshotCanvas());
  EXPECT_TRUE(plain.count(qRgb(0x33, 0x66, 0x99))) << "the background";

  controller->setGifSession(quantizerOf(64, 36));
  view.draw();
  const std::set<QRgb> quantized = coloursOf(*controller->snapshotCanvas());
  EXPECT_EQ(quantized, (std::set<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 255)}));
  // The view shows what the snapshot returns.
  EXPECT_EQ(view.shown().row(0)[0], 255);

  // A session made for another canvas size shows the plain canvas.
  controller->setGifSession(quantizerOf(48, 27));
  view.draw();
  EXPECT_EQ(coloursOf(*controller->snapshotCanvas()), plain);

  // No GIF look while a source clip is set, even one that is not shown.
  controller->setGifSession(quantizerOf(64, 36));
  controller->setSourceClip(QStringLiteral("elsewhere"));
  view.draw();
  EXPECT_EQ(coloursOf(*controller->snapshotCanvas()), plain);
}

// Notes the thread it quantises on; a closed one holds that thread inside quantize until opened.
class WatchedQuantizer : public PreviewQuantizer {
 public:
  WatchedQuantizer(std::shared_ptr<PreviewQuantizer> inner, bool open)
      : inner_(std::move(inner)), open_(open) {}
  int width() const override { return inner_->width(); }
  int height() const override { return inner_->height(); }
  bool quantize(const uint8_t* bgra, int64_t bytesPerRow, std::span<uint8_t> out) override {
    std::unique_lock lock(mutex_);
    on_ = QThread::currentThread();
    niceness_ = thisThreadNiceness();
    batch_ = thisThreadWakesWithoutPreempting();
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    return inner_->quantize(bgra, bytesPerRow, out);
  }
  QThread* on() const {
    std::lock_guard lock(mutex_);
    return on_;
  }
  int niceness() const {
    std::lock_guard lock(mutex_);
    return niceness_;
  }
  bool batch() const {
    std::lock_guard lock(mutex_);
    return batch_;
  }
  // Waits until the composing thread has come in `count` times in all; false when it did not within
  // a bound that only catches a hang.
  [[nodiscard]] bool awaitEntered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(5), [&] { return entered_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::shared_ptr<PreviewQuantizer> inner_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  QThread* on_ = nullptr;
  int niceness_ = 0;
  bool batch_ = false;
  int entered_ = 0;
  bool open_;
};

// The main thread hands over sources and takes back a finished picture: every picture (the canvas,
// the GIF look, the source view) is composed, quantised and reduced into the drawable elsewhere, below
// the main thread, and presented on it.
TEST_F(PreviewControllerTest, PicturesAreComposedOffTheMainThreadAndPresentedOnIt) {
  QThread* const main = QThread::currentThread();
  controller->attach(&view);
  configure({.video = true});
  fake(QStringLiteral("cv"))->land();
  const auto quantizer = std::make_shared<WatchedQuantizer>(quantizerOf(64, 36), true);
  struct Case {
    const char* name;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"canvas", [&] { controller->setSourceClip(std::nullopt); }},
      {"GIF look", [&] { controller->setGifSession(quantizer); }},
      {"source view",
       [&] {
         controller->setGifSession(nullptr);
         controller->setSourceClip(QStringLiteral("cv"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    const int before = view.presents;
    view.draw();
    ASSERT_EQ(view.presents, before + 1);
    ASSERT_TRUE(view.last->drawnOn());
    EXPECT_NE(view.last->drawnOn(), main);
    EXPECT_EQ(view.last->presentedOn, main);
  }
  ASSERT_TRUE(quantizer->on());
  EXPECT_NE(quantizer->on(), main);
  // Below the main thread, which on few cores would otherwise wait for the composing thread's turn.
  EXPECT_TRUE(
      testing::sitsBelowTheMainThread(quantizer->niceness(), thisThreadNiceness(), WorkPriority::preview));
  EXPECT_TRUE(quantizer->batch()) << "waking it for a picture leaves the main thread running";
}

// Pictures of unchanged sizes reuse the composing thread's working sheets and the pictures the main
// thread let go of: the only texture made for a picture is the view's drawable. The canvas and its
// reduction to the view once took turns on one working sheet, so every picture made both anew, page
// by page, and every canvas was a new one too.
TEST_F(PreviewControllerTest, PicturesOfUnchangedSizesMakeNoNewWorkingSheets) {
  controller->attach(&view);
  configure({.imagePath = writePng(8, 8, Qt::red)});
  const auto drawOnce = [&] {
    controller->setSourceClip(std::nullopt);
    view.draw();
  };
  // Sheets of both sizes exist from here on.
  drawOnce();
  drawOnce();
  const uint64_t before = Texture::madeCount();
  const int presents = view.presents;
  constexpr int kPictures = 4;
  for (int i = 0; i < kPictures; ++i) drawOnce();
  ASSERT_EQ(view.presents, presents + kPictures);
  EXPECT_EQ(Texture::madeCount() - before, uint64_t(kPictures));
}

// While the composing thread is busy only the newest waiting picture is composed: a replaced frame
// of playback counts as skipped, and whoever waited for a replaced scrub picture is told when the
// newer one is shown.
TEST_F(PreviewControllerTest, AWaitingPictureIsReplacedByTheNewestAndItsHandlersGoWithIt) {
  controller->attach(&view);
  configure({.imagePath = writePng(8, 8, Qt::red)});
  view.draw();
  const auto draw = [&] { view.delegate.draw(); };  // without waiting: the pictures pile up

  struct Case {
    const char* name;
    bool playing;
  };
  for (const Case c : {Case{"scrub", false}, Case{"playback", true}}) {
    SCOPED_TRACE(c.name);
    const auto gate = std::make_shared<WatchedQuantizer>(quantizerOf(64, 36), false);
    controller->setGifSession(gate);
    view.presented(host);  // what was shown before is on screen
    controller->resetStats();
    const int before = view.presents;
    if (c.playing) {
      controller->play();
      draw();  // frame 0, held in the composing thread
      ASSERT_TRUE(gate->awaitEntered(1));
      host += 1.0 / 12 + 0.001;
      draw();  // frame 1, waiting
      host += 1.0 / 12;
      draw();  // frame 2 replaces it
    } else {
      for (const int64_t time : {kSecond / 4, kSecond / 2, 3 * kSecond / 4}) {
        controller->show(time);
        draw();
        if (time == kSecond / 4) {
          ASSERT_TRUE(gate->awaitEntered(1));
        }
      }
    }
    gate->open();
    view.draw();  // waits for both pictures
    EXPECT_EQ(view.presents, before + 2);
    const PlaybackStats& stats = controller->stats();
    if (c.playing) {
      EXPECT_EQ(stats.framesDrawn, 2);
      EXPECT_EQ(stats.skippedFrames, 1);
      controller->pause();
      view.draw();
    } else {
      view.presented(host);
      EXPECT_EQ(stats.scrubLatenciesMs.size(), 3u) << "the replaced scrub's latency too";
    }
  }
}

// The largest difference of one channel between two pictures of one size.
int largestDifference(const Texture& a, const Texture& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width() * 4; ++x) largest = std::max(largest, std::abs(a.row(y)[x] - b.row(y)[x]));
  return largest;
}

// A frame of playback is composed at the view's size when the view is smaller than the canvas, and
// the view shows what the canvas reduced to it shows, each layer in its place; the GIF look, which
// quantises the whole canvas, keeps the canvas's size. Pausing shows the canvas at its own size
// again, the snapshot's.
TEST_F(PreviewControllerTest, PlaybackComposesAtTheViewsSizeAndPausingShowsTheWholeCanvas) {
  controller->attach(&view);
  view.width = 64;
  view.height = 36;
  // A red and blue movie under a small green picture placed in the canvas's middle.
  configure({.canvasWidth = 128, .canvasHeight = 72, .video = true, .imagePath = writePng(8, 8, Qt::green)});
  FakePlayer* player = fake(QStringLiteral("cv"));
  player->land();
  view.draw();
  ASSERT_EQ(controller->snapshotCanvas()->size(), QSize(128, 72));
  const Texture paused = *Texture::make(64, 36, PixelFormat::bgra8Srgb);
  for (int y = 0; y < 36; ++y) std::memcpy(paused.mutableRow(y), view.shown().row(y), 64 * 4);

  struct Case {
    const char* name;
    std::shared_ptr<PreviewQuantizer> gif;
    QSize playing;
  };
  const Case cases[] = {{"canvas", nullptr, QSize(64, 36)},
                        {"GIF look", quantizerOf(128, 72), QSize(128, 72)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->setGifSession(c.gif);
    controller->play();
    player->land();
    view.draw();
    EXPECT_EQ(controller->snapshotCanvas()->size(), c.playing);
    if (!c.gif) {
      // Reduced in one step rather than two, the green picture's soft edges differ by a quarter of
      // its colour; a layer out of place by a pixel differs by all of it.
      EXPECT_LE(largestDifference(view.shown(), paused), 96);
    }
    controller->pause();
    player->land();
    view.draw();
    EXPECT_EQ(controller->snapshotCanvas()->size(), QSize(128, 72));
  }
}

TEST_F(PreviewControllerTest, PlayingKeepsPlayersInStepAndRedrawsAStaleFrame) {
  controller->attach(&view);
  configure({.video = true});
  FakePlayer* player = fake(QStringLiteral("cv"));
  player->land();  // configure's scrub
  double firstFrame = 0;
  controller->setOnFirstFrame([&](double at) { firstFrame = at; });
  controller->play();
  player->land();  // the clock's seek: the player now runs at the clip's rate
  EXPECT_EQ(player->rate(), 1);
  view.draw();
  EXPECT_EQ(controller->stats().driftSeeks, 0);
  view.presented(0);  // no time reported: the handler's own
  EXPECT_EQ(firstFrame, host);

  // The player falls behind by more than 1/7 s: one corrective seek, whose landing sets the rate.
  host += 0.5;
  player->setRate(0.5);
  view.draw();
  EXPECT_EQ(controller->stats().driftSeeks, 1);
  EXPECT_EQ(player->seeks.back(), 6 * (kSecond / 12));
  player->land();
  EXPECT_EQ(player->rate(), 1);

  // A frame the player cannot deliver is stale: moving on from it counts a late frame. It is drawn
  // again once the player hands out its video frame, and not before: composing the same picture
  // again and again took the cores a late player needs to catch up, and it never did.
  player->releases = std::make_shared<FakePlayer::Releases>();  // each frame a buffer of its own
  player->deliverable = false;
  host += 3.0 / 12;
  view.draw();
  EXPECT_EQ(controller->stats().lateFrames, 0);
  const int presents = view.presents;
  for (int redraw = 1; redraw <= 3; ++redraw) {
    host += 0.01;
    view.draw();
  }
  EXPECT_EQ(view.presents, presents) << "the same picture composed again";
  player->deliverable = true;
  host += 0.01;
  view.draw();
  EXPECT_EQ(view.presents, presents + 1) << "the video frame that came late";
  host += 0.01;
  view.draw();
  EXPECT_EQ(view.presents, presents + 1);
  EXPECT_EQ(controller->stats().lateFrames, 0);
  player->behind = true;
  host += 1.0 / 12;
  view.draw();
  host += 1.0 / 12;
  view.draw();
  EXPECT_EQ(controller->stats().lateFrames, 1);
}

// A landing that comes after the person paused leaves the paused player standing, and a play that
// follows a scrub still in flight starts as soon as the chain lands, not at the pre-roll's bound.
TEST_F(PreviewControllerTest, SeekLandingsFollowPlayAndPauseInTheirOrder) {
  FakePlayer* player = playVideo();
  ASSERT_EQ(player->rate(), 1);
  host += 0.5;
  player->setRate(0.5);
  view.draw();
  ASSERT_EQ(controller->stats().driftSeeks, 1);
  controller->pause();
  player->land();
  EXPECT_EQ(player->rate(), 0) << "a drift seek landing after the pause";

  const double played = host;
  controller->show(kSecond / 2);
  controller->play();
  player->land();
  EXPECT_EQ(player->rate(), 1) << "started by the chain's landing";
  host = played + 0.1;
  view.draw();
  EXPECT_EQ(controller->playhead(), kSecond / 2 + kSecond / 12) << "the clock runs from the landing";
}

// Whether background work meets a shut gate now, asked as such work asks: from a thread of its own,
// which either passes at once or comes to wait there.
bool gateShut() {
  const int before = PlaybackGate::waiting();
  const auto done = std::make_shared<std::atomic<bool>>(false);
  const auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread asker([done, returned] {
    PlaybackGate::waitUntilIdle([done] { return done->load(); });
    *returned = true;
  });
  QElapsedTimer bound;
  bound.start();
  while (!*returned && PlaybackGate::waiting() == before && bound.elapsed() < 60'000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool shut = !*returned && PlaybackGate::waiting() > before;
  *done = true;
  PlaybackGate::wake();
  asker.join();
  return shut;
}

// Movie strips decode on the cores playback and scrubbing need: a strip waits before each frame
// while the preview plays or a scrub's seek is on its way, and goes on once the preview pauses with
// its frame landed or goes; a seek that never lands holds it only for a while.
TEST_F(PreviewControllerTest, MovieStripsWaitWhileThePreviewPlaysOrIsScrubbed) {
  struct Maker : ThumbnailFrameMaker {
    explicit Maker(std::atomic<int>* made) : made(made) {}
    std::optional<QImage> frame(int, double) override {
      ++*made;
      QImage image(4, 2, QImage::Format_RGB32);
      image.fill(Qt::gray);
      return image;
    }
    std::atomic<int>* made;
  };
  std::atomic<int> made = 0;
  const ThumbnailFrameMakerFactory factory = [&made](const QString&, QSize) {
    return std::make_unique<Maker>(&made);
  };
  // The limit only stops a broken test from hanging the run.
  const auto spinUntil = [](const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  };
  const QUrl movie = QUrl::fromLocalFile(QStringLiteral("/fake/strip.mov"));
  // Requests a strip while the preview is busy and checks that it stands at the gate without a frame made.
  const auto requestWhilePlaying = [&](ThumbnailCache& strip) {
    made = 0;
    strip.load(movie, 10 * kSecond, 3, 10);
    ASSERT_TRUE(spinUntil([&] { return PlaybackGate::waiting() == 1 || made > 0; }));
    EXPECT_EQ(made, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip.images().isEmpty());
  };

  controller->attach(&view);
  configure({.video = true});
  FakePlayer* player = fake(QStringLiteral("cv"));
  player->land();
  controller->play();
  ThumbnailCache paused(factory);
  requestWhilePlaying(paused);
  // Pausing shows the playhead: its seek is a scrub's, and the strip goes on only after it lands.
  controller->pause();
  QCoreApplication::processEvents();
  EXPECT_TRUE(gateShut()) << "a strip may decode while the scrub's seek is on its way";
  EXPECT_EQ(made, 0) << "a strip decoded while the scrub's seek was on its way";
  player->land();
  EXPECT_TRUE(spinUntil([&] { return paused.images().size() == 3; }));

  controller->show(kSecond / 2);
  ThumbnailCache scrubbed(factory);
  requestWhilePlaying(scrubbed);
  EXPECT_TRUE(spinUntil([&] { return scrubbed.images().size() == 3; }))
      << "an unlanded seek held it for good";

  controller->play();
  ThumbnailCache released(factory);
  requestWhilePlaying(released);
  controller.reset();
  EXPECT_TRUE(spinUntil([&] { return released.images().size() == 3; }));
  EXPECT_TRUE(ThumbnailCache::pool().waitForDone(60'000));
}

// A player's clock starts when its seek lands, a little after the preview's: each output frame
// still takes the video frame of its own time, the one the exporter puts there, not one of the
// player's time, which trails it and on few cores came out a frame early now and then.
TEST_F(PreviewControllerTest, PlayingFetchesEachOutputFrameAtItsOwnTime) {
  FakePlayer* player = playVideo();
  const double started = host;
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    host = started + frame / 12.0 + 0.001;
    player->now = frame * (kSecond / 12) - kSecond / 24;
    view.draw();
    EXPECT_EQ(player->lastTime(), frame * (kSecond / 12));
  }
  EXPECT_EQ(controller->stats().driftSeeks, 0);
  EXPECT_EQ(controller->stats().lateFrames, 0);
  // A player that cannot yet tell whether a later frame starts by then makes the frame stale: moving
  // on from it counts a late frame.
  player->behind = true;
  host = started + 4 / 12.0 + 0.001;
  view.draw();
  host = started + 5 / 12.0 + 0.001;
  view.draw();
  EXPECT_EQ(controller->stats().lateFrames, 1);
}

// A playing preview tells each player the source-time step between its output frames, and only where
// every step is whole: a step it made up would have the player drop frames the preview then shows.
TEST_F(PreviewControllerTest, PlayingTellsEachPlayerItsWholeSourceStep) {
  struct Case {
    int64_t fpsNum, fpsDen, clipSpeedPct, told;
  };
  for (const Case& c :
       {Case{12, 1, 100, kSecond / 12}, Case{12, 1, 50, kSecond / 24}, Case{12, 1, 150, kSecond / 8},
        Case{30000, 1001, 100, kSecond * 1001 / 30000}, Case{30000, 1001, 33, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.fpsNum << "/" << c.fpsDen << " at " << c.clipSpeedPct << "%");
    controller->attach(&view);
    configure({.fpsNum = c.fpsNum, .fpsDen = c.fpsDen, .video = true, .clipSpeedPct = c.clipSpeedPct});
    FakePlayer* player = fake(QStringLiteral("cv"));
    player->land();
    controller->play();
    player->land();
    host += 1 / 12.0;
    view.draw();
    EXPECT_EQ(player->told, c.told);
    controller->pause();
  }
}

// A player lets go of the frame it handed out before as it hands out the next, on the main thread;
// the preview holds that frame until then and has the composing thread let go of it, since handing
// a video frame's memory back to the system can take milliseconds.
TEST_F(PreviewControllerTest, TheMainThreadIsNeverTheLastToLetGoOfAVideoFrame) {
  FakePlayer* player = playVideo();
  const auto releases = std::make_shared<FakePlayer::Releases>();
  player->releases = releases;
  const double started = host;
  constexpr int frames = 6;
  for (int frame = 1; frame <= frames; ++frame) {
    host = started + frame / 12.0 + 0.001;
    player->now = frame * (kSecond / 12);
    view.draw();
  }
  controller->pause();
  view.draw();
  const auto letGo = [&] {
    std::lock_guard lock(releases->mutex);
    return releases->threads.size();
  };
  // The frames before the last one shown, let go of as the composing thread gets to them.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (letGo() < size_t(frames - 1) && std::chrono::steady_clock::now() < bound)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::lock_guard lock(releases->mutex);
  ASSERT_EQ(releases->threads.size(), size_t(frames - 1));
  for (QThread* thread : releases->threads) EXPECT_NE(thread, QThread::currentThread());
}

// Playback starts from a standing start: its clock waits for the players' first frames, so the
// time their seeks take makes no frame late, and each frame then shows the video frame of its time.
// A decoder that never answers holds it back half a second at most; past that, frames are late.
TEST_F(PreviewControllerTest, PlaybackWaitsForItsPlayersFirstFramesOrAHalfSecond) {
  controller->attach(&view);
  configure({.video = true});
  FakePlayer* player = fake(QStringLiteral("cv"));
  player->land();
  std::vector<int64_t> told;
  controller->setOnPlaybackTime([&](int64_t t) { told.push_back(t); });

  for (const bool lands : {true, false}) {
    SCOPED_TRACE(lands ? "landing" : "stuck");
    controller->resetStats();
    told.clear();
    player->deliverable = lands;
    controller->play();
    if (lands) controller->setShuttleRate(1);  // as a shuttle key starts playback
    const double played = host;
    const int presents = view.presents;
    for (const double wait : {0.1, 0.3, 0.45}) {
      host = played + wait;
      view.draw();
    }
    EXPECT_EQ(controller->playhead(), 0);
    EXPECT_EQ(view.presents, presents);  // the paused frame stays
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(controller->stats().droppedFrames(), 0);

    double started = played + 0.5;
    if (lands) {
      player->land();
      started = host;
      EXPECT_EQ(player->rate(), 1);
    }
    for (int frame = 0; frame <= 5; ++frame) {
      host = started + frame / 12.0 + 0.001;
      player->now = frame * (kSecond / 12);
      view.draw();
      EXPECT_EQ(controller->playhead(), frame * (kSecond / 12));
      if (lands) {
        EXPECT_EQ(player->lastTime(), frame * (kSecond / 12));
      }
    }
    EXPECT_EQ(controller->stats().skippedFrames, 0);
    // Nothing new from the stuck player: the paused frame passes for the first two frames, each one
    // moved on from after those is late, and its landing starts it.
    EXPECT_EQ(controller->stats().lateFrames, lands ? 0 : 3);
    if (!lands) {
      player->land();
      EXPECT_EQ(player->rate(), 1);
    }
    controller->pause();
    controller->show(0);
    player->land();
  }
}

// A landed player is not yet ready to play: told the step and that playback starts, it fills up,
// and the clock starts once it has the first output frames in hand. A large movie whose decoder
// barely keeps up started with none ran a frame behind from its second frame on and stayed there.
// One that never fills holds the clock back no longer than a stuck seek does.
TEST_F(PreviewControllerTest, PlaybackWaitsForItsPlayersToHaveFramesInHand) {
  controller->attach(&view);
  configure({.video = true});
  FakePlayer* player = fake(QStringLiteral("cv"));
  player->land();
  for (const bool fills : {true, false}) {
    SCOPED_TRACE(fills ? "filling" : "never filling");
    controller->resetStats();
    player->ahead = 0;
    player->playExpected = false;
    player->told = -1;
    const double played = host;
    controller->play();
    EXPECT_TRUE(player->playExpected);
    EXPECT_EQ(player->told, kSecond / 12);
    player->land();
    EXPECT_EQ(player->rate(), 0) << "landed with nothing in hand";
    for (const size_t ahead : {size_t(0), size_t(2)}) {
      player->ahead = ahead;
      host += 0.15;
      view.draw();
      EXPECT_EQ(player->rate(), 0) << ahead << " in hand";
      EXPECT_EQ(controller->stats().framesDrawn, 0);
    }
    if (fills) player->ahead = 3;
    host = played + 0.4;
    view.draw();
    EXPECT_EQ(player->rate(), fills ? 1 : 0);
    if (!fills) {
      host = played + 0.5;
      view.draw();
      EXPECT_EQ(player->rate(), 1);
    }
    // The clock runs from the moment the player was ready, or from the bound.
    const double started = host;
    host = started + 1.0 / 12 + 0.001;
    player->now = kSecond / 12;
    view.draw();
    EXPECT_EQ(controller->playhead(), kSecond / 12);
    EXPECT_EQ(controller->stats().droppedFrames(), 0);
    controller->pause();
    controller->show(0);
    player->land();
  }
}

// The controller over its real video players and render device, as the window has it: a burst of
// scrubs settles on the frame of the newest time, the very picture the exporter renders there,
// whatever the preview showed while that frame was on its way.
TEST(PreviewScrubTest, AScrubBurstSettlesOnTheExportersFrame) {
  using nlohmann::json;
  constexpr int64_t kFrame = kSecond / 30;
  // Five seconds in one group of pictures: the far targets decode long past their key frame.
  const QString movie = testing::fixtureMovie(320, 180, 30, 150);
  const QByteArray document = testing::projectJSON(
      320, 180, json::array({testing::assetJSON("m", "video", movie, 320, 180, 5 * kSecond, 30)}),
      json::array({testing::trackJSON("t", json::array({testing::clipJSON("c", "m", 0, 0, 5 * kSecond)}))}),
      "#000000FF", 30, 5 * kSecond);
  const FrameRenderer::Sources media{{0, testing::movieSource(movie, 320, 180)}};

  double host = 100;
  FakeView view;  // outlives the controller, which detaches from it
  view.width = 320;
  view.height = 180;
  PreviewController::Options options;
  options.hostTime = [&host] { return host; };
  PreviewController controller(std::move(options));
  controller.attach(&view);
  const auto project = std::make_shared<EngineProject>(document);
  controller.configure(project, project->snapshot(), media);

  struct Case {
    const char* name;
    std::vector<int64_t> burst;
  };
  const Case cases[] = {
      {"far into the group", {kSecond, 2 * kSecond, 4 * kSecond + 7 * kFrame}},
      {"between two frames, back again", {3 * kSecond, 40 * kFrame + kFrame / 2}},
      {"a frame shown lately", {4 * kSecond + 7 * kFrame}},
      {"its neighbour", {4 * kSecond + 6 * kFrame}},
      {"the start", {2 * kSecond, kSecond, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int64_t time : c.burst) controller.show(time);
    const int64_t target = c.burst.back();
    FrameRenderer exporter(document, media);
    exporter.render(target);
    const FrameReadback& expected = exporter.readback();
    const auto showsExpected = [&] {
      const std::optional<QImage> shown = controller.snapshotCanvas();
      if (!shown || shown->width() != expected.width() || shown->height() != expected.height()) return false;
      for (int y = 0; y < shown->height(); ++y) {
        if (std::memcmp(shown->constScanLine(y), expected.bytes() + y * expected.bytesPerRow(),
                        size_t(shown->width()) * 4) != 0)
          return false;
      }
      return true;
    };
    // Draws at 60 Hz, as the woken view does, until the preview has gone back to sleep on the
    // exporter's picture. The limit only keeps a broken build from hanging CI.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool settled = false;
    while (!settled && std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents();
      host += 1.0 / 60;
      view.draw();
      settled = view.paused && showsExpected();
      if (!settled) QThread::usleep(500);
    }
    EXPECT_TRUE(settled);
    const std::optional<QImage> shown = controller.snapshotCanvas();
    ASSERT_TRUE(shown);
    EXPECT_EQ(FixtureVideoWriter::decodeIndex(shown->constBits(), shown->width(), shown->height(),
                                              shown->bytesPerLine()),
              int(target / kFrame));
  }
}

TEST(PlaybackStatsTest, JsonRoundTripsWithExactlySevenKeys) {
  const PlaybackStats fresh;
  const auto object = nlohmann::json::parse(fresh.toJson().toStdString());
  EXPECT_EQ(object.size(), 7u);
  EXPECT_EQ(object["framesDrawn"], 0);
  EXPECT_TRUE(object["scrubSeekMs"].empty());

  PlaybackStats stats;
  stats.framesDrawn = 12;
  stats.lateFrames = 1;
  stats.driftSeeks = 2;
  stats.skippedFrames = 3;
  stats.scrubLatenciesMs = {16.5};
  stats.scrubSeekMs = {4, 5.25};
  stats.scrubReadyMs = {9};
  EXPECT_EQ(PlaybackStats::fromJson(stats.toJson()), stats);
  EXPECT_EQ(stats.droppedFrames(), 4);

  for (const char* key : {"framesDrawn", "lateFrames", "driftSeeks", "skippedFrames", "scrubLatenciesMs",
                          "scrubSeekMs", "scrubReadyMs"}) {
    auto missing = nlohmann::json::parse(stats.toJson().toStdString());
    missing.erase(key);
    EXPECT_FALSE(PlaybackStats::fromJson(QByteArray::fromStdString(missing.dump()))) << key;
  }
  EXPECT_FALSE(PlaybackStats::fromJson("[]"));
  EXPECT_FALSE(PlaybackStats::fromJson(R"({"framesDrawn": "twelve"})"));
}

}  // namespace
}  // namespace zoetra
