// X11WindowSource: one window's own picture read from the X server, covering windows left out.
#pragma once

#include <cstdint>
#include <memory>

#include "Capture/X11/X11FrameSource.h"

namespace zoetra {

class X11WindowSource final : public X11FrameSource {
 public:
  // `window`, a client or its frame, at the size it has now. Throws CaptureError noDisplay when it
  // is gone or not shown, std::system_error when the server fails.
  static std::unique_ptr<X11WindowSource> open(uint32_t window, int fps, bool cursor);

  Clock::time_point grabInto(const BgraView& into) override;

 private:
  X11WindowSource(std::unique_ptr<X11Grabber> grabber, StreamShape shape, bool cursor, xcb_window_t window)
      : X11FrameSource(std::move(grabber), shape, cursor), window_(window) {}

  xcb_window_t window_;
};

}  // namespace zoetra
