// FrameSource: where a screen recording's pictures come from. The recorder paces the frames, queues
// them and writes the movie; a source only reads the screen, each way of reading it a source of its own.
#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "Capture/BgraView.h"
#include "Capture/StreamShape.h"

namespace zoetra {

// Made and read off the main thread: made on the recorder's pool, then read by its capture thread
// alone, closed by the thread that ends the recording once capture has ended.
class FrameSource {
 public:
  using Clock = std::chrono::steady_clock;

  // A picture read where it lies, without a copy: `owner` keeps its pixels for as long as it is held.
  struct InPlace {
    std::shared_ptr<const void> owner;
    const uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    Clock::time_point shown;  // when it was on screen
    int64_t sequence = 0;     // one number per picture the source received
  };

  // How the recording stands while its first frame waits, as the recorder tells it.
  struct Standing {
    bool ending = false;     // capture ends at once: a failure, or a discard
    bool stopAsked = false;  // the movie ends; whatever picture there is must do
    bool held = false;       // capture is held
  };
  struct FirstWait {
    Clock::time_point first;    // the movie's time 0
    Clock::time_point limitAt;  // where the maximum length ends the movie; max() without one
    std::function<Standing()> standing;
  };
  enum class First { ready, noPicture, ended };

  explicit FrameSource(StreamShape shape) : shape_(shape) {}
  virtual ~FrameSource() = default;
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  // The movie's frame size and rate.
  const StreamShape& shape() const { return shape_; }

  // Read once while the recording is prepared, so that a source that cannot be read fails the start
  // rather than the recording. Throws as grabInto, a display or window gone as CaptureError noDisplay.
  virtual void tryOnce(const BgraView& into) { static_cast<void>(into); }
  // How long start() waits for the first frame to be taken, where what shows that the recording runs
  // would otherwise be in it; none: start() returns as capture begins.
  virtual std::optional<Clock::duration> firstFrameWait() const { return std::nullopt; }

  // Whether a tick found late past the next one is dropped: a grab costs time, and catching up would
  // cost more. Reading in place costs none.
  virtual bool dropsLateTicks() const = 0;
  // Waits before the first frame until the source shows the screen as it is from `wait.first` on.
  // noPicture: the source had none to give before the movie ended; ended: capture ends (the
  // recording is ending anyway). Throws as grabInto.
  virtual First awaitFirst(const FirstWait& wait) {
    static_cast<void>(wait);
    return First::ready;
  }
  // The newest picture where it lies, when the frame can be read there; none when it is grabbed into a
  // copy instead. Throws as grabInto.
  virtual std::optional<InPlace> readInPlace() { return std::nullopt; }
  // How many pictures read in place the queue may hold at once, as far as their memory goes (the
  // recorder allows as many as it has frames of its own, at least).
  virtual int inPlaceLimit() const { return 0; }
  // Grabs the frame into `into` (the shape's size); returns when the picture was on screen. Throws
  // what the source throws; goneSentence() tells the failures of a display, window or stream gone.
  virtual Clock::time_point grabInto(const BgraView& into) = 0;

  // The sentence of a failure that the display, window or stream going away caused; none for
  // another. The movie up to such a failure is kept.
  virtual std::optional<QString> goneSentence(const std::exception_ptr& error) const = 0;
  // Nothing more is read: what the source holds outside the process (a sharing) ends now.
  virtual void close() {}

 private:
  StreamShape shape_;
};

}  // namespace zoetra
