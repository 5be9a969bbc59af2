// Recorder: what the recording coordinator holds of a screen or camera recorder.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

namespace zoetra {

// A recorder belongs to the main thread and records once: start, then stop or cancel, each awaited
// before the next. Failures are thrown: CaptureError, or a std::system_error whose message is its
// description.
class Recorder {
 public:
  virtual ~Recorder() = default;
  // The movie file the recorder writes.
  virtual QString output() const = 0;
  // Keeps no more than `length` of movie time, however late stop() comes; called before start().
  // A recorder that cannot cut its movie may ignore it.
  virtual void setMaximumLength(std::chrono::nanoseconds length) { static_cast<void>(length); }
  // Returns once recording has begun.
  virtual QCoro::Task<> start() = 0;
  // Returns once the file at output() is complete.
  virtual QCoro::Task<> stop() = 0;
  // Ends the recording and deletes the file at output(); never fails.
  virtual QCoro::Task<> cancel() = 0;
  // From now on no frame reaches the movie and its time stands still: a stop meanwhile ends the
  // movie where it was held; resume() goes on recording, the movie's time from where it stood. A
  // recorder that cannot hold may ignore both.
  virtual void hold() {}
  virtual void resume() {}
};

}  // namespace zoetra
