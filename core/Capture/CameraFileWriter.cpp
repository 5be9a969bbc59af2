// CameraFileWriter: arming, the start check, frames and finishing.
#include "Capture/CameraFileWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <utility>

#include "Capture/CaptureError.h"
#include "Capture/RecordingTimescale.h"
#include "Export/MovieWriter.h"

namespace zoetra {

namespace {

// The interval a frame lasts when nothing follows it: one frame at 30 per second.
constexpr int64_t defaultDuration = recordingTimescale / 30;

// Atomic because the start check runs on the application object's thread, while begin() and the
// test hooks may run on others.
std::atomic<int64_t> startCheckDelayMs{5000};
std::atomic<int> startChecksRun{0};

}  // namespace

#ifdef ZT_TEST_HOOKS
void CameraFileWriter::setStartCheckDelayForTesting(std::chrono::milliseconds delay) {
  startCheckDelayMs = delay.count();
}

int CameraFileWriter::startChecksRunForTesting() { return startChecksRun; }
#endif

// begin() calls weak_from_this(), which works only for an object owned by a shared_ptr.
std::shared_ptr<CameraFileWriter> CameraFileWriter::make() {
  return std::shared_ptr<CameraFileWriter>(new CameraFileWriter());
}

// Arms the writer but opens no movie: the first frame does that, since its size decides the
// movie's. `started` is called once, by whichever comes first: the first frame, the start check or
// finish().
void CameraFileWriter::begin(const QString& path, bool mirrored, Started started,
                             std::optional<std::chrono::nanoseconds> limit) {
  QFile::remove(path);
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    path_ = path;
    mirrored_ = mirrored;
    onStarted_ = std::move(started);
    writer_.reset();
    writeError_ = nullptr;
    // -1 means that no frame is written yet, so a first frame at 0 counts as an advance.
    lastPts_ = -1;
    lastDuration_ = 0;
    held_ = false;
    resumed_ = false;
    limitPts_.reset();
    if (limit)
      limitPts_ = std::chrono::duration_cast<std::chrono::microseconds>(*limit).count() * recordingTimescale /
                  1'000'000;
    written_ = 0;
    // Stamps this arming. A check left over from an earlier begin() finds another number and does
    // nothing.
    generation = ++generation_;
  }
  // A weak pointer, so a waiting check does not keep a discarded writer alive.
  std::weak_ptr<CameraFileWriter> weak = weak_from_this();
  QTimer::singleShot(std::chrono::milliseconds(startCheckDelayMs.load()), QCoreApplication::instance(),
                     [weak, generation] {
                       ++startChecksRun;
                       const auto writer = weak.lock();
                       if (!writer) return;
                       Started started;
                       {
                         std::lock_guard lock(writer->mutex_);
                         // An empty onStarted_ means the start has already been reported, as a
                         // success or as a failure.
                         if (writer->generation_ != generation || !writer->onStarted_) return;
                         started = std::move(writer->onStarted_);
                         writer->onStarted_ = nullptr;
                         // Disarms the writer: append() ignores frames while the path is empty.
                         writer->path_.clear();
                       }
                       // Called after the lock is released, so the callback may use the writer.
                       started(std::make_exception_ptr(CaptureError::cameraBusy()));
                     });
}

// Called by append() with mutex_ held. The time of this first frame becomes zero on the movie's
// clock.
void CameraFileWriter::open(const QImage& first, std::chrono::nanoseconds time) {
  MovieWriter::Params params;
  params.path = path_;
  params.partialSuffix = QStringLiteral(".mov");
  params.muxer = "mov";
  params.size = first.size();
  params.fps = 30;
  params.timeBase = {1, static_cast<int>(recordingTimescale)};
  params.recording = true;
  writer_ = std::make_unique<MovieWriter>(params);
  firstTime_ = time;
}

void CameraFileWriter::append(const CameraFrame& frame) {
  if (frame.image.isNull()) return;
  std::lock_guard lock(mutex_);
  // Frames are dropped before begin(), after a failed start or finish(), and after a write error.
  if (path_.isEmpty() || writeError_) return;
  if (!writer_) {
    try {
      open(frame.image, frame.time);
    } catch (...) {
      const QString message = userText(std::current_exception());
      path_.clear();
      Started started = std::move(onStarted_);
      onStarted_ = nullptr;
      if (started) started(std::make_exception_ptr(CaptureError::failed(message)));
      return;
    }
    Started started = std::move(onStarted_);
    onStarted_ = nullptr;
    // Runs with mutex_ still held, unlike the calls in the start check and in finish(), so the
    // callback must not wait for a thread that needs this writer.
    if (started) started(nullptr);
  }
  // Frames keep the size of the first.
  if (frame.image.size() != writer_->size() || frame.image.format() != QImage::Format_RGB32) return;
  // Tested after the opening above, so a first frame arriving during a hold still opens the movie
  // and reports the start, though it is not written.
  if (held_) return;
  if (std::exchange(resumed_, false) && lastPts_ >= 0) {
    // This frame goes where the last one before the hold ends.
    const int64_t next = lastPts_ + lastDuration_;
    // Shifts the zero point so that the held time vanishes from the movie. The microseconds are
    // rounded up because the conversion below rounds down. With 600 units a second, say, unit 20
    // is 33333.3 µs: 33334 converts back to 20, but 33333 would give 19.
    firstTime_ = frame.time -
                 std::chrono::microseconds((next * 1'000'000 + recordingTimescale - 1) / recordingTimescale);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(frame.time - firstTime_).count();
  const int64_t pts = elapsed * recordingTimescale / 1'000'000;
  // Timestamps must grow, so a frame falling on the same unit as the last one, or before it, is
  // dropped, as is one at or past the limit.
  if (pts <= lastPts_ || (limitPts_ && pts >= *limitPts_)) return;
  const QImage* source = &frame.image;
  // Delivered images are shared and must not be written to, so the flipped rows go into a buffer
  // that is kept for later frames of the same size.
  if (mirrored_) {
    if (mirror_.size() != frame.image.size()) mirror_ = QImage(frame.image.size(), QImage::Format_RGB32);
    const int width = frame.image.width();
    for (int y = 0; y < frame.image.height(); ++y) {
      const auto* from = reinterpret_cast<const QRgb*>(frame.image.constScanLine(y));
      auto* to = reinterpret_cast<QRgb*>(mirror_.scanLine(y));
      std::reverse_copy(from, from + width, to);
    }
    source = &mirror_;
  }
  try {
    // The next frame's time is unknown, so a frame is given the distance from the one before it:
    // frames at 0, 20 and 45 last the default, 20 and 25 units.
    int64_t duration = lastPts_ < 0 ? defaultDuration : std::max<int64_t>(pts - lastPts_, 1);
    // Ends the frame at the limit: at 90 with a limit of 100, a duration of 20 becomes 10. It
    // stays above 0 because `pts` is below the limit here.
    if (limitPts_) duration = std::min(duration, *limitPts_ - pts);
    writer_->append(source->constBits(), source->bytesPerLine(), pts, duration);
    lastPts_ = pts;
    lastDuration_ = duration;
    ++written_;
  } catch (...) {
    // Kept instead of thrown: later frames are ignored and finish() returns the error.
    writeError_ = std::current_exception();
  }
}

void CameraFileWriter::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
  resumed_ = false;
}

void CameraFileWriter::resume() {
  std::lock_guard lock(mutex_);
  // Without a hold there is nothing to close up, so the clock stays as it is.
  if (!std::exchange(held_, false)) return;
  // The shift itself waits for the next frame, whose time it needs.
  resumed_ = true;
}

// Takes the state out under the lock and does the rest without it, so closing the movie does not
// block append(). Returns null on success.
std::exception_ptr CameraFileWriter::finish() {
  std::unique_ptr<MovieWriter> writer;
  Started started;
  std::exception_ptr writeError;
  int64_t written = 0;
  {
    std::lock_guard lock(mutex_);
    writer = std::move(writer_);
    started = std::move(onStarted_);
    onStarted_ = nullptr;
    path_.clear();
    writeError = writeError_;
    written = written_;
    // Makes a start check that is still waiting out of date.
    ++generation_;
  }
  // A start still waiting for its first frame ends here, once.
  if (started) started(std::make_exception_ptr(CaptureError::cameraBusy()));
  if (writeError) return std::make_exception_ptr(CaptureError::failed(userText(writeError)));
  // No writer means no first frame came; a count of 0 with a writer means the movie was opened but
  // no frame was written, as when the camera was on hold throughout.
  if (!writer || written == 0)
    return std::make_exception_ptr(CaptureError::failed("The camera sent no video."));
  try {
    writer->finish();
  } catch (...) {
    return std::make_exception_ptr(CaptureError::failed(userText(std::current_exception())));
  }
  return nullptr;
}

int64_t CameraFileWriter::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

}  // namespace zoetra
