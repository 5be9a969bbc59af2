// X11AreaSource: a rectangle of a display, or a whole display, read from the X server's root with
// the recording's own windows painted over.
#pragma once

#include <QRect>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Capture/X11/X11FrameSource.h"

class QScreen;

namespace zoetra {

class X11AreaSource final : public X11FrameSource {
 public:
  // `rect` (points, `scale` pixels each) of display `displayID`; the whole display, pixel for
  // pixel, without one. `excluded`: windows painted over with what lies beneath them. Throws
  // CaptureError noDisplay when the display is gone, std::system_error when the server fails.
  static std::unique_ptr<X11AreaSource> open(uint32_t displayID, std::optional<QRectF> rect, double scale,
                                             int fps, bool cursor, std::vector<uint32_t> excluded);
  // The pixels per point of the screen that shows `displayID`; 1 without a matching screen. Main thread.
  static double scaleOf(uint32_t displayID);

  Clock::time_point grabInto(const BgraView& into) override;

 private:
  X11AreaSource(std::unique_ptr<X11Grabber> grabber, StreamShape shape, bool cursor, QRect grab,
                std::vector<xcb_window_t> excluded);

  QRect grab_;
  std::vector<xcb_window_t> excluded_;
};

}  // namespace zoetra
