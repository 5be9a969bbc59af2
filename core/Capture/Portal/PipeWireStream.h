// PipeWireStream: the frames of one PipeWire video node, the newest kept for whoever reads it.
#pragma once

#include <QRect>
#include <QSize>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>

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

  // Waits for the first frame and returns its size in pixels. Throws StreamEnded when the stream
  // ends first, or when no frame came within `bound` (a desktop that never sends one).
  QSize waitForFirstFrame(std::chrono::milliseconds bound);
  // Copies `rect` (pixels of the newest frame) into `out` from its corner; what lies outside the
  // frame is black. Throws StreamEnded once the stream has ended.
  void copy(const QRect& rect, const BgraView& out) const;
  // Frames received so far.
  int64_t frames() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zoetra
