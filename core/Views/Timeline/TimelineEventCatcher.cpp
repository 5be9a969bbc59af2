// Wheel and pinch over the timeline.
#include "Views/Timeline/TimelineEventCatcher.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Engine/EngineError.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// One notch of a wheel without pixel deltas scrolls 10 points (a zoom of 1.01^10).
constexpr double kPointsPerNotch = 10;
constexpr double kNotch = 120;

// Zoom is points per second, so 60 points at zoom 120 are half a second of flicks. It divides by
// the zoom, which must not be 0.
std::int64_t flicksOf(double points, double zoom) { return std::llround(points / zoom * Flicks::perSecond); }

}  // namespace

TimelineEventCatcher::TimelineEventCatcher(TimelineSlice& timeline, bool verticalOnly, QWidget& target,
                                           ZoetraEventSink& sink, std::function<Clock::time_point()> now)
    : QObject(&target), timeline_(timeline), verticalOnly_(verticalOnly), sink_(sink), now_(std::move(now)) {
  target.installEventFilter(this);
}

TimelineEventCatcher::TimelineEventCatcher(TimelineSlice& timeline, bool verticalOnly, QWidget& target)
    : TimelineEventCatcher(timeline, verticalOnly, target, ZoetraEventSink::shared()) {}

void TimelineEventCatcher::zoom(TimelineSlice& timeline, double factor, double x) {
  const TimelineViewport& viewport = timeline.viewport();
  // The time under the pointer has to be read before the zoom changes: at scroll 0 and zoom 120, x
  // = 240 anchors the 2 s mark.
  const std::int64_t anchor = viewport.scroll() + flicksOf(x, viewport.zoom());
  timeline.setTimelineZoom(factor * viewport.zoom(), anchor);
}

QPointF TimelineEventCatcher::points(const QWheelEvent& event) {
  if (!event.pixelDelta().isNull()) return QPointF(event.pixelDelta());
  // Fractions of a notch count in proportion: an angle delta of 120 gives 10 points, 60 gives 5.
  return QPointF(event.angleDelta()) / kNotch * kPointsPerNotch;
}

bool TimelineEventCatcher::eventFilter(QObject* watched, QEvent* event) {
  Q_UNUSED(watched);
  switch (event->type()) {
    case QEvent::Wheel:
      wheel(static_cast<const QWheelEvent&>(*event));
      event->accept();
      return true;
    case QEvent::NativeGesture:
      pinch(static_cast<const QNativeGestureEvent&>(*event));
      event->accept();
      return true;
    default:
      return false;
  }
}

void TimelineEventCatcher::wheel(const QWheelEvent& event) {
  const QPointF delta = points(event);
  const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
  if (verticalOnly_) {
    // Over the headers a wheel with Shift is swallowed without scrolling or being noted.
    if (!shift && delta.y() != 0) {
      noteNavigated("scroll_lanes", "wheel", "scroll.lanes");
      // Subtracted because a positive delta moves the content down, which means a smaller scroll
      // offset.
      timeline_.scrollLanes(timeline_.clampedLaneScroll() - delta.y());
    }
    return;
  }
  // Tested before Shift, so Control with Shift zooms too.
  if (event.modifiers().testFlag(Qt::ControlModifier)) {
    noteNavigated("zoom", "wheel", "zoom.wheel");
    // The power makes steps reversible: 10 points up multiply the zoom by about 1.105, and 10
    // points down divide it by the same.
    zoom(timeline_, std::pow(1.01, delta.y()), event.position().x());
    return;
  }
  noteNavigated("scroll", "wheel", "scroll.wheel");
  // Shift turns the vertical delta into time scroll; the lane scroll below then has to skip it, or
  // one turn would move both axes.
  const double d = shift ? delta.y() : delta.x();
  if (d != 0) {
    const TimelineViewport& viewport = timeline_.viewport();
    timeline_.scrollTimeline(viewport.scroll() - flicksOf(d, viewport.zoom()));
  }
  if (!shift && delta.y() != 0) timeline_.scrollLanes(timeline_.clampedLaneScroll() - delta.y());
}

void TimelineEventCatcher::pinch(const QNativeGestureEvent& event) {
  // Other native gestures end here, yet eventFilter has still consumed them.
  if (verticalOnly_ || event.gestureType() != Qt::ZoomNativeGesture) return;
  noteNavigated("zoom", "pinch", "zoom.pinch");
  // The gesture's value is a relative change: 0.05 zooms by 1.05.
  zoom(timeline_, 1 + event.value(), event.position().x());
}

// Throttling goes by `key`, so a wheel zoom does not silence a pinch zoom even though both note
// the action "zoom". The time comes from `now_`, which the caller can replace.
void TimelineEventCatcher::noteNavigated(const char* action, const char* via, const char* key) {
  sink_.noteThrottled(ZoetraEvent::timelineNavigated(QString::fromLatin1(action), QString::fromLatin1(via)),
                      QString::fromLatin1(key), ZoetraEvent::timelineNavigationInterval, now_());
}

}  // namespace zoetra

#include "moc_TimelineEventCatcher.cpp"
