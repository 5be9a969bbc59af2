// A display's rectangle read from the root: the display looked up again at each start.
#include "Capture/X11/X11AreaSource.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "Capture/AreaPlan.h"
#include "Capture/CaptureError.h"
#include "Capture/X11/X11Displays.h"

namespace zoetra {

std::unique_ptr<X11AreaSource> X11AreaSource::open(uint32_t displayID, std::optional<QRectF> rect,
                                                   double scale, int fps, bool cursor,
                                                   std::vector<uint32_t> excluded) {
  try {
    auto grabber = std::make_unique<X11Grabber>();
    const std::optional<X11Display> display = X11Displays::find(grabber->connection(), displayID);
    if (!display) throw CaptureError::noDisplay();
    AreaPlan plan;
    if (rect) {
      plan = AreaPlan::make(display->geometry, *rect, scale, fps);
    } else {
      plan.shape = StreamShape::make(QSizeF(display->geometry.size()), 1, fps);
      plan.grab = QRect(display->geometry.topLeft(), QSize(plan.shape.width, plan.shape.height));
    }
    // A whole display shows the recording panel as surely as an area of it does.
    return std::unique_ptr<X11AreaSource>(new X11AreaSource(std::move(grabber), plan.shape, cursor, plan.grab,
                                                            {excluded.begin(), excluded.end()}));
  } catch (const std::system_error& e) {
    throwNoDisplayIfGone(e);
    throw;
  }
}

double X11AreaSource::scaleOf(uint32_t displayID) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1;
  for (const QScreen* screen : QGuiApplication::screens())
    if (X11Displays::idFor(screen) == displayID) return screen->devicePixelRatio();
  return 1;
}

X11AreaSource::X11AreaSource(std::unique_ptr<X11Grabber> grabber, StreamShape shape, bool cursor, QRect grab,
                             std::vector<xcb_window_t> excluded)
    : X11FrameSource(std::move(grabber), shape, cursor), grab_(grab), excluded_(std::move(excluded)) {}

FrameSource::Clock::time_point X11AreaSource::grabInto(const BgraView& into) {
  // The server is read now: the picture is no older than this.
  const Clock::time_point now = Clock::now();
  grabber_->grabArea(grab_, into, cursor_, excluded_);
  return now;
}

}  // namespace zoetra
