// TimelineEventCatcher: wheel and pinch over the timeline canvas (time scroll, lane scroll, zoom
// about the pointer) or over the track headers (lane scroll only).
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QNativeGestureEvent;
class QWheelEvent;
class QWidget;

namespace zoetra {

class TimelineSlice;
class ZoetraEventSink;

// Watches one widget and takes every wheel and native gesture event sent to it, also those it does
// nothing with, so none reaches a scrolling parent. Deltas are in points: the pixel delta when the
// device gives one, else an eighth of a degree per unit with a notch (120) counting 10 points; signs
// as Qt delivers them. Each action notes "timeline.navigated" at most once per 2 s and key. Main
// thread; the model and the sink outlive the catcher.
class TimelineEventCatcher : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;

  // Installed on `target`, which it is a child of.
  TimelineEventCatcher(TimelineSlice& timeline, bool verticalOnly, QWidget& target, ZoetraEventSink& sink,
                       std::function<Clock::time_point()> now = Clock::now);
  // With the process's sink.
  TimelineEventCatcher(TimelineSlice& timeline, bool verticalOnly, QWidget& target);

  // Zooms by `factor` keeping the time under `x` (canvas points) in place.
  static void zoom(TimelineSlice& timeline, double factor, double x);

  // The wheel's deltas in points.
  static QPointF points(const QWheelEvent& event);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void wheel(const QWheelEvent& event);
  void pinch(const QNativeGestureEvent& event);
  void noteNavigated(const char* action, const char* via, const char* key);

  TimelineSlice& timeline_;
  bool verticalOnly_;
  ZoetraEventSink& sink_;
  std::function<Clock::time_point()> now_;
};

}  // namespace zoetra
