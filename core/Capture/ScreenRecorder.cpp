// ScreenRecorder: a capture thread ticking on deadlines and an encode thread feeding the movie.
#include "Capture/ScreenRecorder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "Base/ProcessPool.h"
#include "Capture/CaptureError.h"
#include "Capture/Portal/PipeWireStream.h"
#include "Capture/Portal/ScreenCastPortal.h"
#include "Capture/Portal/ScreenShare.h"
#include "Capture/Portal/SharedDisplay.h"
#include "Capture/RecordingTimescale.h"
#include "Capture/X11/X11Connection.h"
#include "Capture/X11/X11Displays.h"
#include "Capture/X11/X11Grabber.h"
#include "Export/MovieWriter.h"
#include "Media/FFmpegError.h"
#include "Media/FFmpegPointers.h"

namespace zoetra {

namespace {

// Preparing a recording and finishing or discarding its movie can each take long. Not the global
// pool: Qt's raster engine splits the main thread's large fills and image draws over it and waits
// for them, so the interface would stall meanwhile. A movie being finished must land.
QThreadPool* recorderPool() {
  static QThreadPool* const pool = makeProcessPool(2, QThread::NormalPriority, QueuedAtExit::run);
  return pool;
}

// Frames in flight between capture and encoding.
constexpr int poolSize = 6;
// What the shared stream's frames waiting for the encoder may take: over a second of a full-size
// display's, so that the encoder's slow start (its first frames take it longest) costs none.
constexpr int64_t sharedBudget = int64_t(256) << 20;
// How much recording the frames waiting for the encoder may span, besides the bytes above: what is
// left to encode once the recording ends, which the end waits for. A frame past it is dropped.
constexpr std::chrono::seconds queueSpan(2);
// While the first frame waits for a picture taken since the recording began, how often it looks
// for a stop.
constexpr std::chrono::milliseconds freshFramePoll(50);
// How long the first frame waits for a picture taken since the recording began before it takes the
// newest: a desktop that sends pictures only as the screen changes sends none of a still screen.
constexpr std::chrono::milliseconds freshBound(1000);
// How long a shared recording's start waits for its first frame, beyond freshBound.
constexpr std::chrono::milliseconds firstTakeMargin(4000);
// How much nicer than the rest of the process the encoder's conversions run while recording.
constexpr int encoderNiceness = 5;

// The sentence of a stream failure: an X error says what went away, anything else its message.
QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    if (isGone(e)) return QString::fromStdString(e.code().message());
  } catch (const StreamEnded&) {
    return QStringLiteral("the screen sharing stopped.");
  } catch (...) {
    // Every other failure is told by the one user text below.
  }
  return userText(error);
}

}  // namespace

struct ScreenRecorder::Session {
  // Set before the threads start, read-only afterwards.
  std::unique_ptr<X11Grabber> grabber;
  // Where the desktop shares the screen instead: `grab` is then a rectangle of its frames.
  std::shared_ptr<ScreenCastPortal> portal;
  std::unique_ptr<PipeWireStream> stream;
  std::unique_ptr<MovieWriter> writer;
  StreamShape shape;
  bool isWindow = false;
  xcb_window_t window = XCB_WINDOW_NONE;
  QRect grab;
  bool cursor = true;
  std::vector<xcb_window_t> excluded;
  std::vector<FramePtr> pool;

  using Clock = std::chrono::steady_clock;
  // The movie's time 0, taken on the thread that starts the recording before its threads run, so
  // it is never later than the moment that thread sees the recording begin. Past a hold the capture
  // thread alone moves it on by the time held.
  Clock::time_point first;
  // Frames the movie may hold: those whose time is before the maximum length.
  int64_t limitTicks = std::numeric_limits<int64_t>::max();

  // A frame waiting for the encoder: a pool slot grabbed into, or a shared frame read in place.
  struct Queued {
    int slot = -1;
    std::shared_ptr<const PipeWireStream::Picture> picture;
    const uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    int64_t pts = 0;
  };

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<int> free;     // pool slots ready for capture
  std::deque<Queued> queue;  // waiting for the encoder, in their order
  // Shared frames held by the queue, each counted once however many ticks show it (they follow
  // one another), and how many the queue may hold: the memory of the pool's frames, at least.
  int heldPictures = 0;
  int pictureLimit = 0;
  std::optional<Clock::time_point> stopAt;     // when the stop was asked for
  std::optional<Clock::time_point> heldAt;     // when capture was held, while it is
  std::optional<Clock::time_point> resumedAt;  // when a hold ended, until capture takes it up
  bool stopping = false;                       // capture ends at once: a failure, or a discard
  bool captureDone = false;                    // the encoder ends once the queue is empty
  // The recording is ending: the encoding thread leaves what is queued to the thread that ends it.
  bool handOver = false;
  bool encoderFailed = false;
  std::exception_ptr streamError;  // the first failure
  bool gone = false;               // it was the display or window going away
  bool noPicture = false;          // the shared stream sent no picture before the recording ended
  // Where a picture shown earlier may hold what must not be recorded.
  std::optional<Clock::time_point> cleanSince;
  // The frames the queue may hold at once: queueSpan of recording.
  int64_t queueTicks = std::numeric_limits<int64_t>::max();
  // The last shared picture queued (its stream sequence) and the last frame encoded, which a tick
  // showing the same picture repeats without converting it again.
  int64_t lastQueuedSequence = 0;
  std::shared_ptr<const PipeWireStream::Picture> lastEncoded;
  const uint8_t* lastEncodedPixels = nullptr;

  std::atomic<int64_t> captured{0}, written{0}, dropped{0}, queueFull{0};
  std::atomic<int64_t> pictures{0}, lastPictureAt{0};
  // The movie's first second: its frames, and how much older than the movie's start the oldest
  // picture among them was (nanoseconds; none older: at most 0).
  int64_t firstSecondTicks = 0;
  std::atomic<int64_t> keptInFirstSecond{0};
  std::atomic<int64_t> firstFrameAge{0}, oldestAge{std::numeric_limits<int64_t>::min()};
  std::atomic<bool> failed{false};
  std::thread capture, encode;
  bool ended = false;

  // Returns when the picture grabbed was on screen.
  Clock::time_point grabInto(AVFrame& frame) {
    const BgraView view{frame.data[0], shape.width, shape.height, frame.linesize[0]};
    if (stream) {
      const std::shared_ptr<const PipeWireStream::Picture> picture = stream->newest();
      if (!picture) throw StreamEnded("no picture came from the shared screen");
      PipeWireStream::copy(*picture, grab, view);
      return picture->shown;
    }
    // The server is read now: the picture is no older than this.
    const Clock::time_point now = Clock::now();
    if (isWindow)
      grabber->grabWindow(window, view, cursor);
    else
      grabber->grabArea(grab, view, cursor, excluded);
    return now;
  }

  void noteKept(int64_t tick, Clock::time_point shown) {
    if (tick >= firstSecondTicks) return;
    const int64_t age = std::chrono::duration_cast<std::chrono::nanoseconds>(first - shown).count();
    if (tick == 0) firstFrameAge = age;
    if (age > oldestAge) oldestAge = age;
    ++keptInFirstSecond;
  }

  void fail(std::exception_ptr error, bool wentAway) {
    {
      std::lock_guard lock(mutex);
      if (!streamError) {
        streamError = std::move(error);
        gone = wentAway;
      }
      stopping = true;
    }
    failed = true;
    wake.notify_all();
  }

  int64_t ptsOf(int64_t tick) const {
    return std::llround(static_cast<double>(tick) * shape.frameInterval * recordingTimescale);
  }

  // The ticks whose time is before `length` of movie.
  int64_t ticksWithin(std::chrono::nanoseconds length) const {
    if (length <= std::chrono::nanoseconds::zero()) return 0;
    const int64_t end =
        length.count() * recordingTimescale / 1'000'000'000 +
        (length.count() * recordingTimescale % 1'000'000'000 != 0 ? 1 : 0);  // in 1/recordingTimescale, up
    auto ticks = static_cast<int64_t>(
        std::ceil(static_cast<double>(end) / (shape.frameInterval * recordingTimescale)));
    while (ticks > 0 && ptsOf(ticks - 1) >= end) --ticks;
    while (ptsOf(ticks) < end) ++ticks;
    return ticks;
  }

  // Asks capture to end with the frames due before `at`; the first request counts.
  void requestStop(Clock::time_point at) {
    {
      std::lock_guard lock(mutex);
      if (!stopAt) stopAt = at;
    }
    wake.notify_all();
  }

  // Capture takes no frame from `at` on until resume(); a stop meanwhile ends the movie at `at`.
  void hold(Clock::time_point at) {
    {
      std::lock_guard lock(mutex);
      if (heldAt || stopAt) return;
      heldAt = at;
      resumedAt.reset();
    }
    wake.notify_all();
  }

  // Capture goes on from `at`, and the movie's time from where it was held.
  void resume(Clock::time_point at) {
    {
      std::lock_guard lock(mutex);
      if (!heldAt) return;
      resumedAt = at;
    }
    wake.notify_all();
  }

  // The ticks before `at`, on the movie's clock.
  int64_t ticksBefore(Clock::time_point at) const { return at <= first ? 0 : ticksWithin(at - first); }

  enum class Taken { kept, queueFull, failed };

  // Queues tick `tick` showing the shared stream's newest frame in place, without a copy, when the
  // grab lies inside it; nothing (none) when it does not, and the frame is grabbed as any other.
  std::optional<Taken> share(int64_t tick, bool mustKeep) {
    std::shared_ptr<const PipeWireStream::Picture> picture;
    try {
      picture = stream->newest();
    } catch (const StreamEnded&) {
      fail(std::current_exception(), true);
      return Taken::failed;
    }
    if (!picture || !QRect(0, 0, picture->width, picture->height).contains(grab)) return std::nullopt;
    {
      std::lock_guard lock(mutex);
      if (stopping) return Taken::failed;
      const bool another = queue.empty() || queue.back().picture != picture;
      // The first and the last frame are kept past the bounds, by a frame each: waiting here for
      // the encoder would make the end of the recording wait on it.
      if (!mustKeep &&
          ((another && heldPictures >= pictureLimit) || static_cast<int64_t>(queue.size()) >= queueTicks)) {
        ++dropped;
        ++queueFull;
        return Taken::queueFull;
      }
      if (another) ++heldPictures;
      if (picture->sequence != lastQueuedSequence) {
        lastQueuedSequence = picture->sequence;
        ++pictures;
        lastPictureAt = std::chrono::duration_cast<std::chrono::nanoseconds>(picture->shown - first).count();
      }
      const uint8_t* pixels =
          picture->pixels.data() + (size_t(grab.y()) * size_t(picture->width) + size_t(grab.x())) * 4;
      queue.push_back({-1, picture, pixels, std::ptrdiff_t(picture->width) * 4, ptsOf(tick)});
      ++captured;
    }
    noteKept(tick, picture->shown);
    wake.notify_all();
    return Taken::kept;
  }

  // Grabs tick `tick` into a free slot and queues it. Without a free slot the frame is dropped,
  // unless `mustKeep`, which waits for the encoder to free one.
  Taken take(int64_t tick, bool mustKeep) {
    if (stream)
      if (const std::optional<Taken> shared = share(tick, mustKeep)) return *shared;
    int slot = -1;
    {
      std::unique_lock lock(mutex);
      if (mustKeep) wake.wait(lock, [this] { return !free.empty() || stopping; });
      if (stopping) return Taken::failed;
      if (!free.empty() && (mustKeep || static_cast<int64_t>(queue.size()) < queueTicks)) {
        slot = free.back();
        free.pop_back();
      }
    }
    if (slot < 0) {
      ++dropped;
      ++queueFull;
      return Taken::queueFull;
    }
    Clock::time_point shown;
    try {
      shown = grabInto(*pool[slot]);
    } catch (const std::system_error& e) {
      fail(std::current_exception(), isGone(e));
      return Taken::failed;
    } catch (const StreamEnded&) {
      fail(std::current_exception(), true);
      return Taken::failed;
    } catch (...) {
      fail(std::current_exception(), false);
      return Taken::failed;
    }
    ++captured;
    noteKept(tick, shown);
    {
      std::lock_guard lock(mutex);
      const AVFrame& frame = *pool[slot];
      queue.push_back({slot, nullptr, frame.data[0], frame.linesize[0], ptsOf(tick)});
    }
    wake.notify_all();
    return Taken::kept;
  }

  // The movie starts with the screen as it is from its start on, not with a picture from before:
  // the first frame waits for the desktop's next picture, for at most freshBound. A desktop may send
  // pictures only as the screen changes, so none may come: the newest, from before, then still
  // shows the screen. Without any picture it waits for the first until a stop or the limit. The
  // ticks due meanwhile show the picture that came, read in place. False when capture ends here: the
  // stream failed, or it sent no picture at all.
  bool awaitPicture() {
    const Clock::time_point freshUntil = first + freshBound;
    const Clock::time_point limitAt =
        limitTicks == std::numeric_limits<int64_t>::max()
            ? Clock::time_point::max()
            : first + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                          shape.frameInterval * static_cast<double>(limitTicks)));
    try {
      while (!stream->waitForFrameSince(first, Clock::now() + freshFramePoll)) {
        const std::shared_ptr<const PipeWireStream::Picture> newest = stream->newest();
        // What the screen showed before it was clean never starts the movie: a picture since comes
        // (the change itself sends one where the screen showed it), or the stop takes the newest.
        const bool any = newest && (!cleanSince || newest->shown >= *cleanSince);
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex);
        if (stopping) return false;
        if (any && (stopAt || heldAt || now >= freshUntil)) break;
        if (newest && !any && stopAt) break;
        if (!newest && (stopAt || now >= limitAt)) {
          noPicture = true;
          return false;
        }
      }
    } catch (const StreamEnded&) {
      fail(std::current_exception(), true);
      return false;
    }
    return true;
  }

  // The movie's length is decided by its frames' times, not by when this thread runs: every tick
  // due before the stop (and before the limit, and before a hold) belongs to the movie. A grab found
  // late past the next tick is dropped, except the first and the last, which are grabbed late and
  // keep their times, so the movie spans exactly from 0 to the stop or the limit. A shared frame read
  // in place costs nothing: late ticks take the newest all the same.
  void captureLoop() {
    pthread_setname_np(pthread_self(), "zoetra.capture");
    const std::chrono::duration<double> interval(shape.frameInterval);
    const auto deadline = [&](int64_t tick) {
      return first + std::chrono::duration_cast<Clock::duration>(interval * static_cast<double>(tick));
    };
    int64_t lastTaken = -1, queueFullTick = -1;
    if (stream && !awaitPicture()) return;
    for (int64_t tick = 0;;) {
      int64_t end = limitTicks;
      bool held = false;
      {
        std::unique_lock lock(mutex);
        wake.wait_until(lock, deadline(tick),
                        [this] { return stopping || stopAt.has_value() || (heldAt && !resumedAt); });
        if (stopping) return;
        if (stopAt) end = std::min(end, ticksBefore(*stopAt));
        if (heldAt && ticksBefore(*heldAt) < end) {
          end = ticksBefore(*heldAt);
          held = !stopAt;
        }
      }
      if (tick >= end) {
        if (end > 0 && lastTaken < end - 1) {
          if (take(end - 1, true) == Taken::failed) return;
          if (queueFullTick == end - 1) {
            // Kept after all: told once, as kept.
            --dropped;
            --queueFull;
          }
          lastTaken = end - 1;
        }
        if (!held) return;
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || stopAt.has_value() || resumedAt.has_value(); });
        if (stopping || stopAt) return;
        // Held time is no movie time: the frames go on from where the hold began.
        first += *resumedAt - *heldAt;
        heldAt.reset();
        resumedAt.reset();
        tick = std::max(tick, end);
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (!stream && tick > 0 && tick < end - 1 && now >= deadline(tick + 1)) {
        // Late past the next deadline: those missed are dropped, and capture waits for the next.
        const auto next = static_cast<int64_t>(std::floor((now - first) / interval)) + 1;
        dropped += next - tick;
        tick = next;
        continue;
      }
      const Taken taken = take(tick, tick == 0);
      if (taken == Taken::failed) return;
      if (taken == Taken::kept) lastTaken = tick;
      if (taken == Taken::queueFull) queueFullTick = tick;
      ++tick;
    }
  }

  // Encodes the queue in its order until capture is done and the queue empty, or, on the encoding
  // thread (`handsOver`), until the recording ends and leaves the rest to the thread that ends it.
  void encodeLoop(bool handsOver) {
    const int64_t duration = shape.frameTicks(recordingTimescale);
    for (;;) {
      Queued item;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !queue.empty() || captureDone || (handsOver && handOver); });
        if ((handsOver && handOver) || queue.empty()) return;
        item = queue.front();
      }
      try {
        // A tick that shows the same shared frame as the one before (the screen did not change)
        // is that frame again, not converted again. The frame held keeps its memory from another.
        if (item.picture && item.picture == lastEncoded && item.pixels == lastEncodedPixels) {
          writer->appendAgain(item.pts, duration);
        } else {
          writer->append(item.pixels, item.stride, item.pts, duration);
          lastEncoded = item.picture;
          lastEncodedPixels = item.pixels;
        }
      } catch (...) {
        {
          std::lock_guard lock(mutex);
          encoderFailed = true;
        }
        fail(std::current_exception(), false);
        return;
      }
      ++written;
      {
        std::lock_guard lock(mutex);
        queue.pop_front();
        if (item.slot >= 0)
          free.push_back(item.slot);
        else if (queue.empty() || queue.front().picture != item.picture)
          --heldPictures;
      }
      wake.notify_all();
    }
  }

  // Opens the movie on the encoding thread, which then waits for frames; throws what opening
  // threw. While recording the thread's conversions run below capture's and the desktop's
  // priority, so that the encoder's slow first frames cost the recording none of the screen's
  // pictures (they wait in the queue) and a busy encoder catches up instead. The encoder's own
  // threads, made as the movie opens, keep the priority of the rest: a thread cannot take back a
  // priority it gave up, and the end of the recording waits for them.
  void openMovie(const MovieWriter::Params& params) {
    std::promise<void> opened;
    std::future<void> done = opened.get_future();
    encode = std::thread([this, params, &opened] {
      pthread_setname_np(pthread_self(), "zoetra.encode");
      try {
        writer = std::make_unique<MovieWriter>(params);
      } catch (...) {
        opened.set_exception(std::current_exception());
        return;
      }
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + encoderNiceness);
      opened.set_value();
      encodeLoop(true);
    });
    try {
      done.get();
    } catch (...) {
      encode.join();
      throw;
    }
  }

  void launch() {
    firstSecondTicks = ticksWithin(std::chrono::seconds(1));
    queueTicks = std::max<int64_t>(2, ticksWithin(queueSpan));
    first = Clock::now();
    capture = std::thread([this] {
      captureLoop();
      {
        std::lock_guard lock(mutex);
        captureDone = true;
      }
      wake.notify_all();
    });
  }

  // Waits until the first frame is taken, capture has ended, or a while has passed.
  void waitForFirstTake() {
    std::unique_lock lock(mutex);
    wake.wait_until(lock, first + freshBound + firstTakeMargin,
                    [this] { return captured > 0 || captureDone || stopping || stopAt.has_value(); });
  }

  // Stops capture and, when `keep`, encodes what was captured. Blocks: never on the main thread.
  // What is left to encode is encoded here, at this thread's priority: the encoding thread runs
  // below the rest, and a machine busy with other work would starve the end of the recording.
  void end(bool keep) {
    if (ended) return;
    ended = true;
    requestStop(Clock::now());
    {
      std::lock_guard lock(mutex);
      handOver = true;
      if (!keep) stopping = true;
    }
    wake.notify_all();
    // The encoding thread leaves after the frame it is on.
    if (encode.joinable()) encode.join();
    bool encoding = false;
    {
      std::lock_guard lock(mutex);
      encoding = keep && writer && !encoderFailed;
    }
    if (encoding) encodeLoop(false);
    if (capture.joinable()) capture.join();
    // The desktop stops sharing as soon as nothing more is read.
    stream.reset();
    if (portal) portal->close();
  }

  // Ends the recording and finishes or discards the movie; the error stop() throws, if any.
  std::exception_ptr finishMovie() {
    end(true);
    if (noPicture) {
      writer.reset();
      return std::make_exception_ptr(
          CaptureError::failed(QStringLiteral("the shared screen sent no picture.")));
    }
    if (streamError && !gone) {
      writer.reset();
      return std::make_exception_ptr(CaptureError::failed(describe(streamError)));
    }
    try {
      if (written > 0)
        writer->finish();
      else
        writer.reset();
    } catch (...) {
      writer.reset();
      return std::make_exception_ptr(CaptureError::failed(describe(std::current_exception())));
    }
    if (streamError) return std::make_exception_ptr(CaptureError::failed(describe(streamError)));
    return nullptr;
  }

  void discard() {
    end(false);
    writer.reset();
  }

  ~Session() { discard(); }
};

ScreenRecorder::Plan ScreenRecorder::planArea(const QRect& displayGeometry, const QRectF& rect, double scale,
                                              int fps) {
  const StreamShape shape = StreamShape::make(rect.size(), scale, fps);
  const auto corner = [&](double points, int displayStart, int displayLength, int length) {
    const int pixel = displayStart + static_cast<int>(std::floor(points * scale));
    return std::clamp(pixel, displayStart, std::max(displayStart, displayStart + displayLength - length));
  };
  const int x = corner(rect.x(), displayGeometry.x(), displayGeometry.width(), shape.width);
  const int y = corner(rect.y(), displayGeometry.y(), displayGeometry.height(), shape.height);
  return {QRect(x, y, shape.width, shape.height), shape};
}

namespace {

struct Prepared {
  std::shared_ptr<ScreenRecorder::Session> session;
  std::exception_ptr error;
};

}  // namespace

ScreenRecorder::ScreenRecorder(Source source, CaptureSettings settings, std::vector<uint32_t> excluded,
                               QString output, std::optional<double> scale)
    : source_(std::move(source)),
      settings_(std::move(settings)),
      excluded_(std::move(excluded)),
      output_(std::move(output)),
      scale_(scale) {}

ScreenRecorder::~ScreenRecorder() = default;

ScreenRecorder::Stats ScreenRecorder::stats() const {
  if (!session_) return {};
  const int64_t kept = session_->keptInFirstSecond;
  Stats stats;
  stats.captured = session_->captured;
  stats.written = session_->written;
  stats.dropped = session_->dropped;
  stats.queueFull = session_->queueFull;
  stats.pictures = session_->pictures;
  stats.lastPictureAt = std::chrono::nanoseconds(session_->lastPictureAt.load());
  stats.keptInFirstSecond = kept;
  stats.firstFrameAge = std::chrono::nanoseconds(kept > 0 ? session_->firstFrameAge.load() : 0);
  stats.oldestAge = std::chrono::nanoseconds(kept > 0 ? session_->oldestAge.load() : 0);
  return stats;
}

bool ScreenRecorder::streamFailed() const { return session_ && session_->failed; }

StreamShape ScreenRecorder::shape() const { return session_ ? session_->shape : StreamShape{}; }

namespace {

// The pixels per point of the screen that shows `displayID`; 1 without a matching screen.
double screenScale(uint32_t displayID) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1;
  for (const QScreen* screen : QGuiApplication::screens())
    if (X11Displays::idFor(screen) == displayID) return screen->devicePixelRatio();
  return 1;
}

// A desktop that names no size of its pictures within this long has failed; a person is not
// waited for here.
constexpr std::chrono::seconds sizeBound(30);

// How long the start waits for the stream's first picture; a recording that has none by then begins
// all the same, and its first frame waits on.
constexpr std::chrono::seconds firstPictureBound(3);

// The shared stream's frames, cut to the area when there is one. The recording does not need a
// picture to begin: a desktop that sends pictures only as the screen changes sends none of a still
// screen.
void prepareShared(ScreenRecorder::Session& session, const ScreenRecorder::Shared& shared,
                   const CaptureSettings& settings, ScreenShare& share) {
  session.portal = share.portal;
  session.stream = std::move(share.stream);
  session.cleanSince = shared.cleanSince;
  if (!session.stream) throw std::logic_error("a screen sharing is recorded once");
  QSize size;
  try {
    size = session.stream->waitForSize(sizeBound);
    session.stream->waitForFrameSince(PipeWireStream::Clock::time_point::min(),
                                      PipeWireStream::Clock::now() + firstPictureBound);
  } catch (const StreamEnded& e) {
    throw CaptureError::failed(
        QStringLiteral("the shared screen sent no picture (%1).").arg(QString::fromUtf8(e.what())));
  }
  session.pictureLimit = int(std::max<int64_t>(
      poolSize, sharedBudget / std::max<int64_t>(int64_t(size.width()) * size.height() * 4, 1)));
  if (!shared.area) {
    session.shape = StreamShape::make(QSizeF(size), 1, settings.fps);
    session.grab = QRect(0, 0, session.shape.width, session.shape.height);
    return;
  }
  const QSizeF display = shared.display.geometry.size();
  const double scale = display.width() > 0 ? size.width() / display.width() : 1;
  // The area was drawn on one display; a stream of another shape is another display.
  if (display.isEmpty() || std::abs(size.height() / scale - display.height()) > 2)
    throw CaptureError::otherDisplay(shared.display.chooserName());
  const auto plan = ScreenRecorder::planArea(QRect(QPoint(0, 0), size), *shared.area, scale, settings.fps);
  session.grab = plan.grab;
  session.shape = plan.shape;
}

// A display's rectangle, a whole display or a window, read from the X server.
void prepareX11(ScreenRecorder::Session& session, const ScreenRecorder::Source& source,
                const std::vector<uint32_t>& excluded, double scale, const CaptureSettings& settings) {
  session.grabber = std::make_unique<X11Grabber>();
  X11Connection& x = session.grabber->connection();
  const auto display = [&](uint32_t id) {
    auto found = X11Displays::find(x, id);
    if (!found) throw CaptureError::noDisplay();
    return *found;
  };
  const auto windowSource = [&](uint32_t window) {
    session.isWindow = true;
    session.window = window;
    session.shape = StreamShape::make(QSizeF(session.grabber->windowSize(window)), 1, settings.fps);
  };
  if (const auto* area = std::get_if<ScreenRecorder::Area>(&source)) {
    const auto plan =
        ScreenRecorder::planArea(display(area->displayID).geometry, area->rect, scale, settings.fps);
    session.grab = plan.grab;
    session.shape = plan.shape;
    session.excluded.assign(excluded.begin(), excluded.end());
  } else if (const auto* target = std::get_if<ScreenRecorder::Target>(&source)) {
    if (target->kind == ScreenRecorder::Target::Kind::display) {
      const QRect geometry = display(target->id).geometry;
      session.shape = StreamShape::make(QSizeF(geometry.size()), 1, settings.fps);
      session.grab = QRect(geometry.topLeft(), QSize(session.shape.width, session.shape.height));
      // A whole display shows the recording panel as surely as an area of it does.
      session.excluded.assign(excluded.begin(), excluded.end());
    } else {
      windowSource(target->id);
    }
  } else {
    windowSource(std::get<ScreenRecorder::OwnWindow>(source).window);
  }
}

std::shared_ptr<ScreenRecorder::Session> prepare(const ScreenRecorder::Source& source,
                                                 const CaptureSettings& settings,
                                                 const std::vector<uint32_t>& excluded, const QString& output,
                                                 double scale, const std::shared_ptr<ScreenShare>& share) {
  auto session = std::make_shared<ScreenRecorder::Session>();
  session->cursor = settings.showsCursor;
  using Clock = ScreenRecorder::Session::Clock;
  const Clock::time_point began = Clock::now();
  Clock::time_point sourceReady, framesReady;
  try {
    if (const auto* shared = std::get_if<ScreenRecorder::Shared>(&source)) {
      prepareShared(*session, *shared, settings, *share);
    } else {
      prepareX11(*session, source, excluded, scale, settings);
    }
    sourceReady = Clock::now();
    for (int i = 0; i < poolSize; ++i) {
      FramePtr frame(av_frame_alloc());
      if (!frame) throw std::bad_alloc();
      frame->format = AV_PIX_FMT_BGRA;
      frame->width = session->shape.width;
      frame->height = session->shape.height;
      throwIfFFmpegFailed(av_frame_get_buffer(frame.get(), 0), "making a frame");
      session->pool.push_back(std::move(frame));
      session->free.push_back(i);
    }
    // One grab now: a source that cannot be read fails the start, not the recording. A shared
    // stream's pictures are read as they come.
    if (!session->stream) session->grabInto(*session->pool[0]);
    framesReady = Clock::now();
  } catch (const std::system_error& e) {
    if (isGone(e)) throw CaptureError::noDisplay();
    throw;
  }
  MovieWriter::Params params;
  params.path = output;
  params.partialSuffix = QStringLiteral(".mov");
  params.muxer = "mov";
  params.codec = "libx264";
  params.size = QSize(session->shape.width, session->shape.height);
  params.fps = 1.0 / session->shape.frameInterval;
  params.timeBase = {1, static_cast<int>(recordingTimescale)};
  params.recording = true;
  try {
    session->openMovie(params);
  } catch (const MovieWriter::CodecMissing&) {
    throw CaptureError::failed(QStringLiteral("This computer can't write H.264."));
  }
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  qCInfo(lcCapture).nospace() << "recording prepared: the source in " << ms(sourceReady - began)
                              << " ms, the frames in " << ms(framesReady - sourceReady)
                              << " ms, the encoder in " << ms(Clock::now() - framesReady) << " ms";
  return session;
}

}  // namespace

QCoro::Task<> ScreenRecorder::start() {
  if (state_ != State::created) throw std::logic_error("a screen recorder records once");
  state_ = State::starting;
  double scale = 1;
  if (scale_)
    scale = *scale_;
  else if (const auto* area = std::get_if<Area>(&source_))
    scale = screenScale(area->displayID);
  std::shared_ptr<ScreenShare> share;
  if (auto* shared = std::get_if<Shared>(&source_)) {
    // Taken: the recording owns the sharing from here on, and a failed start ends it.
    share = std::exchange(shared->share, nullptr);
    if (!share) {
      // The desktop's chooser answers on the main thread's loop.
      std::exception_ptr refused;
      try {
        // Asked outside the co_await: gcc 12 destroys a temporary of a co_await expression twice, and
        // the request's copy of the token would free the token's string under the recorder.
        ScreenCastPortal::Request ask{!shared->area, settings_.showsCursor, shared->restoreToken};
        std::optional<SharedDisplay> display;
        if (shared->area) display = shared->display;
        QCoro::Task<std::shared_ptr<ScreenShare>> opening =
            SharedDisplay::share(ScreenShare::open, std::move(ask), std::move(display), shared->askingAgain);
        share = co_await std::move(opening);
      } catch (...) {
        refused = std::current_exception();
      }
      if (refused) {
        state_ = State::created;
        std::rethrow_exception(refused);
      }
    }
    restoreToken_ = share->restoreToken;
  }
  QFuture<Prepared> future =
      QtConcurrent::run(recorderPool(),
                        [source = source_, settings = settings_, excluded = excluded_, output = output_,
                         scale, share]() -> Prepared {
                          try {
                            return {prepare(source, settings, excluded, output, scale, share), nullptr};
                          } catch (...) {
                            return {nullptr, std::current_exception()};
                          }
                        });
  share.reset();
  Prepared prepared = co_await future;
  if (prepared.error) {
    state_ = State::created;
    std::rethrow_exception(prepared.error);
  }
  session_ = std::move(prepared.session);
  if (limit_) session_->limitTicks = session_->ticksWithin(*limit_);
  session_->launch();
  state_ = State::recording;
  if (session_->stream) {
    // Begun once the first frame is taken: no window keeps itself out of the desktop's sharing, so
    // what shows that the recording runs comes on screen after the first frame, not in it.
    QFuture<void> taken =
        QtConcurrent::run(recorderPool(), [session = session_] { session->waitForFirstTake(); });
    co_await taken;
  }
}

QCoro::Task<> ScreenRecorder::stop() {
  if (state_ != State::recording) co_return;
  state_ = State::finished;
  // The movie ends at this request, not when a pool thread gets to finishing it.
  session_->requestStop(Session::Clock::now());
  QFuture<std::exception_ptr> future =
      QtConcurrent::run(recorderPool(), [session = session_] { return session->finishMovie(); });
  const std::exception_ptr error = co_await future;
  // What a movie short of frames lost them to: a busy machine drops frames at capture, a fault
  // between capture and the file loses grabbed ones.
  const Stats counted = stats();
  const auto milliseconds = [](std::chrono::nanoseconds age) { return double(age.count()) / 1e6; };
  qCInfo(lcCapture).nospace() << "recording finished: " << counted.captured << " frames grabbed, "
                              << counted.written << " encoded, " << counted.dropped << " dropped ("
                              << counted.queueFull << " of them finding the encoder's queue full); "
                              << counted.keptInFirstSecond << " in the first second, the first "
                              << milliseconds(counted.firstFrameAge) << " ms and the oldest "
                              << milliseconds(counted.oldestAge) << " ms older than the start";
  // A still screen and a stalled stream look the same from here: the last picture is repeated.
  if (std::holds_alternative<Shared>(source_))
    qCInfo(lcCapture).nospace() << "the shared screen sent " << counted.pictures
                                << " pictures that the movie shows, the last on screen "
                                << milliseconds(counted.lastPictureAt) / 1000
                                << " s into the movie; the frames after it repeat it";
  if (error) std::rethrow_exception(error);
}

void ScreenRecorder::hold() {
  if (state_ == State::recording) session_->hold(Session::Clock::now());
}

void ScreenRecorder::resume() {
  if (state_ == State::recording) session_->resume(Session::Clock::now());
}

QCoro::Task<> ScreenRecorder::cancel() {
  if (state_ == State::recording) {
    state_ = State::finished;
    QFuture<void> future = QtConcurrent::run(recorderPool(), [session = session_] { session->discard(); });
    co_await future;
  }
  state_ = State::finished;
  QFile::remove(output_);
}

}  // namespace zoetra
