// A window's picture from the server, its size read once as the recording starts.
#include "Capture/X11/X11WindowSource.h"

#include <QSizeF>

namespace zoetra {

std::unique_ptr<X11WindowSource> X11WindowSource::open(uint32_t window, int fps, bool cursor) {
  try {
    auto grabber = std::make_unique<X11Grabber>();
    const StreamShape shape = StreamShape::make(QSizeF(grabber->windowSize(window)), 1, fps);
    return std::unique_ptr<X11WindowSource>(new X11WindowSource(std::move(grabber), shape, cursor, window));
  } catch (const std::system_error& e) {
    throwNoDisplayIfGone(e);
    throw;
  }
}

FrameSource::Clock::time_point X11WindowSource::grabInto(const BgraView& into) {
  const Clock::time_point now = Clock::now();
  grabber_->grabWindow(window_, into, cursor_);
  return now;
}

}  // namespace zoetra
