// ScreenRecorder: a capture thread ticking on deadlines and an encode thread feeding the movie.
#include "Capture/ScreenRecorder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QLoggingCategory>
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
#include "Capture/FrameSource.h"
#include "Capture/Portal/ScreenShare.h"
#include "Capture/Portal/SharedScreenSource.h"
#include "Capture/RecordingTimescale.h"
#include "Capture/X11/X11AreaSource.h"
#include "Capture/X11/X11Connection.h"
#include "Capture/X11/X11WindowSource.h"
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
// How much recording the frames waiting for the encoder may span, besides the bytes above: what is
// left to encode once the recording ends, which the end waits for. A frame past it is dropped.
constexpr std::chrono::seconds queueSpan(2);
// How much nicer than the rest of the process the encoder's conversions run while recording.
constexpr int encoderNiceness = 5;

}  // namespace

struct ScreenRecorder::Session {
  // Set before the threads start, read-only afterwards; the source is read by the capture thread
  // alone, and closed once it has ended.
  std::unique_ptr<FrameSource> source;
  std::unique_ptr<MovieWriter> writer;
  StreamShape shape;
  std::vector<FramePtr> pool;

  using Clock = std::chrono::steady_clock;
  // The movie's time 0, taken on the thread that starts the recording before its threads run, so
  // it is never later than the moment that thread sees the recording begin. Past a hold the capture
  // thread alone moves it on by the time held.
  Clock::time_point first;
  // Frames the movie may hold: those whose time is before the maximum length.
  int64_t limitTicks = std::numeric_limits<int64_t>::max();

  // A frame waiting for the encoder: a pool slot grabbed into, or a source's picture read in place.
  struct Queued {
    int slot = -1;
    std::shared_ptr<const void> picture;
    const uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    int64_t pts = 0;
  };

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<int> free;     // pool slots ready for capture
  std::deque<Queued> queue;  // waiting for the encoder, in their order
  // Pictures read in place held by the queue, each counted once however many ticks show it (they
  // follow one another), and how many the queue may hold: the memory of the pool's frames, at least.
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
  bool noPicture = false;          // the source had no picture to give before the recording ended
  // The frames the queue may hold at once: queueSpan of recording.
  int64_t queueTicks = std::numeric_limits<int64_t>::max();
  // The last picture read in place that was queued (its sequence) and the last frame encoded, which
  // a tick showing the same picture repeats without converting it again.
  int64_t lastQueuedSequence = 0;
  std::shared_ptr<const void> lastEncoded;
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

  BgraView viewOf(AVFrame& frame) const {
    return {frame.data[0], shape.width, shape.height, frame.linesize[0]};
  }

  // The sentence of a failure: what went away, or the failure's own.
  QString describe(const std::exception_ptr& error) const {
    if (const std::optional<QString> gone = source->goneSentence(error)) return *gone;
    return userText(error);
  }

  void noteKept(int64_t tick, Clock::time_point shown) {
    if (tick >= firstSecondTicks) return;
    const int64_t age = std::chrono::duration_cast<std::chrono::nanoseconds>(first - shown).count();
    if (tick == 0) firstFrameAge = age;
    if (age > oldestAge) oldestAge = age;
    ++keptInFirstSecond;
  }

  // Capture ends with `error`, the first failure kept.
  void fail(std::exception_ptr error) {
    const bool wentAway = source->goneSentence(error).has_value();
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

  // Queues tick `tick` showing the source's newest picture in place, without a copy, where the
  // source can read it so; nothing (none) where it cannot, and the frame is grabbed into a slot.
  std::optional<Taken> takeInPlace(int64_t tick, bool mustKeep) {
    std::optional<FrameSource::InPlace> picture;
    try {
      picture = source->readInPlace();
    } catch (...) {
      fail(std::current_exception());
      return Taken::failed;
    }
    if (!picture) return std::nullopt;
    {
      std::lock_guard lock(mutex);
      if (stopping) return Taken::failed;
      const bool another = queue.empty() || queue.back().picture != picture->owner;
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
      queue.push_back({-1, picture->owner, picture->pixels, picture->stride, ptsOf(tick)});
      ++captured;
    }
    noteKept(tick, picture->shown);
    wake.notify_all();
    return Taken::kept;
  }

  // Grabs tick `tick` into a free slot and queues it. Without a free slot the frame is dropped,
  // unless `mustKeep`, which waits for the encoder to free one.
  Taken take(int64_t tick, bool mustKeep) {
    if (const std::optional<Taken> inPlace = takeInPlace(tick, mustKeep)) return *inPlace;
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
      shown = source->grabInto(viewOf(*pool[slot]));
    } catch (...) {
      fail(std::current_exception());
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

  // Before the first frame the source may wait for a picture of the screen as it is from the
  // movie's start on; the ticks due meanwhile show the picture that came. False when capture ends
  // here: the source failed, or it had no picture at all.
  bool awaitFirst() {
    FrameSource::FirstWait wait;
    wait.first = first;
    wait.limitAt = limitTicks == std::numeric_limits<int64_t>::max()
                       ? Clock::time_point::max()
                       : first + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                     shape.frameInterval * static_cast<double>(limitTicks)));
    wait.standing = [this] {
      std::lock_guard lock(mutex);
      return FrameSource::Standing{stopping, stopAt.has_value(), heldAt.has_value()};
    };
    try {
      switch (source->awaitFirst(wait)) {
        case FrameSource::First::ready:
          return true;
        case FrameSource::First::noPicture: {
          std::lock_guard lock(mutex);
          noPicture = true;
          return false;
        }
        case FrameSource::First::ended:
          return false;
      }
    } catch (...) {
      fail(std::current_exception());
    }
    return false;
  }

  // The movie's length is decided by its frames' times, not by when this thread runs: every tick
  // due before the stop (and before the limit, and before a hold) belongs to the movie. A grab found
  // late past the next tick is dropped, except the first and the last, which are grabbed late and
  // keep their times, so the movie spans exactly from 0 to the stop or the limit. A picture read in
  // place costs nothing: where the source reads so, late ticks take the newest all the same.
  void captureLoop() {
    pthread_setname_np(pthread_self(), "zoetra.capture");
    const std::chrono::duration<double> interval(shape.frameInterval);
    const auto deadline = [&](int64_t tick) {
      return first + std::chrono::duration_cast<Clock::duration>(interval * static_cast<double>(tick));
    };
    int64_t lastTaken = -1, queueFullTick = -1;
    if (!awaitFirst()) return;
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
      if (source->dropsLateTicks() && tick > 0 && tick < end - 1 && now >= deadline(tick + 1)) {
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
        // A tick that shows the same picture read in place as the one before (the screen did not
        // change) is that frame again, not converted again. The frame held keeps its memory from another.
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
        fail(std::current_exception());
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

  // Waits until the first frame is taken, capture has ended, or `bound` has passed since the start.
  void waitForFirstTake(Clock::duration bound) {
    std::unique_lock lock(mutex);
    wake.wait_until(lock, first + bound,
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
    if (source) source->close();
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

// The recording's source, made from what it was asked to record.
std::unique_ptr<FrameSource> openSource(const ScreenRecorder::Source& source, const CaptureSettings& settings,
                                        const std::vector<uint32_t>& excluded, double scale,
                                        const std::shared_ptr<ScreenShare>& share) {
  const int fps = settings.fps;
  const bool cursor = settings.showsCursor;
  if (const auto* area = std::get_if<ScreenRecorder::Area>(&source))
    return X11AreaSource::open(area->displayID, area->rect, scale, fps, cursor, excluded);
  if (const auto* target = std::get_if<ScreenRecorder::Target>(&source)) {
    if (target->kind == ScreenRecorder::Target::Kind::display)
      return X11AreaSource::open(target->id, std::nullopt, 1, fps, cursor, excluded);
    return X11WindowSource::open(target->id, fps, cursor);
  }
  if (const auto* own = std::get_if<ScreenRecorder::OwnWindow>(&source))
    return X11WindowSource::open(own->window, fps, cursor);
  return SharedScreenSource::open(*share, std::get<ScreenRecorder::Shared>(source), fps);
}

std::shared_ptr<ScreenRecorder::Session> prepare(const ScreenRecorder::Source& source,
                                                 const CaptureSettings& settings,
                                                 const std::vector<uint32_t>& excluded, const QString& output,
                                                 double scale, const std::shared_ptr<ScreenShare>& share) {
  auto session = std::make_shared<ScreenRecorder::Session>();
  using Clock = ScreenRecorder::Session::Clock;
  const Clock::time_point began = Clock::now();
  session->source = openSource(source, settings, excluded, scale, share);
  session->shape = session->source->shape();
  session->pictureLimit = std::max(poolSize, session->source->inPlaceLimit());
  const Clock::time_point sourceReady = Clock::now();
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
  session->source->tryOnce(session->viewOf(*session->pool[0]));
  const Clock::time_point framesReady = Clock::now();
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
    scale = X11AreaSource::scaleOf(area->displayID);
  std::shared_ptr<ScreenShare> share;
  if (auto* shared = std::get_if<Shared>(&source_)) {
    // Taken: the recording owns the sharing from here on, and a failed start ends it. The desktop's
    // chooser answers on the main thread's loop.
    std::exception_ptr refused;
    try {
      QCoro::Task<std::shared_ptr<ScreenShare>> sharing =
          SharedScreenSource::share(std::exchange(shared->share, nullptr), *shared, settings_.showsCursor);
      share = co_await std::move(sharing);
    } catch (...) {
      refused = std::current_exception();
    }
    if (refused) {
      state_ = State::created;
      std::rethrow_exception(refused);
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
  if (const std::optional<Session::Clock::duration> wait = session_->source->firstFrameWait()) {
    // Begun once the first frame is taken: what shows that the recording runs comes on screen after
    // the first frame, not in it.
    QFuture<void> taken = QtConcurrent::run(
        recorderPool(), [session = session_, bound = *wait] { session->waitForFirstTake(bound); });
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
