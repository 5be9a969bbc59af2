// CameraFileWriter: camera frames into a QuickTime movie, armed per recording, timed by capture time.
#pragma once

#include <QImage>
#include <QString>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Capture/CameraDevice.h"

namespace zoetra {

class MovieWriter;

// Shared by the main thread (begin, finish), the frames thread (append) and the start check. One
// mutex guards every field; append holds it for the whole frame, so finish waits for a frame in
// progress and every later frame finds the writer disarmed.
class CameraFileWriter : public std::enable_shared_from_this<CameraFileWriter> {
 public:
  // Called once per arming: nothing when the first frame opened the file, else the error.
  using Started = std::function<void(std::exception_ptr)>;
  using Done = std::function<void(std::exception_ptr)>;

  static std::shared_ptr<CameraFileWriter> make();

  // Removes any file at `path`, arms the writer and, on the main thread's event loop, checks 5 s
  // later that a frame has come; if not, `started` gets cameraBusy and later frames are ignored.
  // Each arming has its own check: a check left from an earlier arming does nothing.
  // With `limit`, frames from that much movie time on are dropped and none lasts past it.
  void begin(const QString& path, bool mirrored, Started started,
             std::optional<std::chrono::nanoseconds> limit = std::nullopt);

  // One frame, on the frames thread: the first of an arming opens the movie at the frame's size and
  // time; a frame whose time does not advance is dropped.
  void append(const CameraFrame& frame);

  // Frames are dropped from now until resume(), and the movie's time stands still meanwhile: the
  // first frame after resume() follows the last one before hold() with no gap. Main thread.
  void hold();
  void resume();

  // Disarms the writer and finishes the movie; blocks for the trailer, so call it off the main
  // thread. A start still waiting is answered with cameraBusy. The result: nothing, or CaptureError
  // failed ("The camera sent no video." when no frame was written).
  std::exception_ptr finish();

  // Frames written since the last begin.
  int64_t written() const;

#ifdef ZT_TEST_HOOKS
  // The start check's delay, 5 s unless a test shortens it.
  static void setStartCheckDelayForTesting(std::chrono::milliseconds delay);
  // Start checks that have run, whether or not they found anything to do.
  static int startChecksRunForTesting();
#endif

 private:
  CameraFileWriter() = default;
  void open(const QImage& first, std::chrono::nanoseconds time);

  mutable std::mutex mutex_;
  QString path_;  // empty: disarmed
  bool mirrored_ = false;
  Started onStarted_;
  uint64_t generation_ = 0;
  std::unique_ptr<MovieWriter> writer_;
  std::exception_ptr writeError_;
  std::chrono::nanoseconds firstTime_{0};
  int64_t lastPts_ = -1;
  int64_t lastDuration_ = 0;
  bool held_ = false;
  bool resumed_ = false;  // the next frame closes the gap a hold left
  std::optional<int64_t> limitPts_;
  int64_t written_ = 0;
  QImage mirror_;  // reused for mirrored frames
};

}  // namespace zoetra
