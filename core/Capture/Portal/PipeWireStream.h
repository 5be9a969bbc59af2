// PipeWireStream: the frames of one PipeWire video node, the newest kept for whoever reads it.
#pragma once

#include <QRect>
#include <QSize>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Capture/BgraView.h"

namespace zoetra {

// The stream stopped: the desktop ended the sharing, or PipeWire went away.
class StreamEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Frames arrive on a thread of PipeWire's loop whenever the desktop sends them (often only when
// the picture changes); a reader takes the newest at its own pace. Any thread may read.
class PipeWireStream {
 public:
  // Connects through `remote`, which it owns from here on, to `node`. Throws CaptureError failed.
  PipeWireStream(int remote, uint32_t node);
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  using Clock = std::chrono::steady_clock;

  // One frame as it came, shared with its readers and never changed while any holds it.
  struct Picture {
    std::vector<uint8_t> pixels;  // BGRA, width * 4 bytes a row
    int width = 0;
    int height = 0;
    // When it was on screen: the desktop's own time of the picture where it tells it, else when
    // the frame arrived.
    Clock::time_point shown;
    // Which frame of the stream it is, from 1.
    int64_t sequence = 0;
  };

  // Waits for the first frame and returns its size in pixels. Throws StreamEnded when the stream
  // ends first, or when no frame came within `bound` (a desktop that never sends one).
  QSize waitForFirstFrame(std::chrono::milliseconds bound);
  // Waits until the desktop has named the frames' size, which it does as the stream connects, before
  // any frame (a desktop that sends frames only as the screen changes may send none for a while);
  // returns it in pixels. Throws StreamEnded when the stream ends first or says nothing within `bound`.
  QSize waitForSize(std::chrono::milliseconds bound);
  // Waits until the newest frame shows the screen as it was at `since` or later; false when none
  // came by `deadline` (a desktop that sends frames only when the screen changes sends none while
  // it stays still). Throws StreamEnded once the stream has ended.
  bool waitForFrameSince(Clock::time_point since, Clock::time_point deadline) const;
  // The newest frame, held for as long as the caller keeps it; no copy is made; null before the
  // first. Throws StreamEnded once the stream has ended.
  std::shared_ptr<const Picture> newest() const;
  // Copies `rect` (pixels of `picture`) into `out` from its corner; what lies outside it is black.
  static void copy(const Picture& picture, const QRect& rect, const BgraView& out);
  // Frames received so far.
  int64_t frames() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zoetra
