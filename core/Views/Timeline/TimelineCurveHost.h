// TimelineCurveHost: what the timeline's menus and its curve popover use of the canvas they
// serve: the pointer's place, the geometry and the keyframe whose curve is open.
#pragma once

#include <QPointF>
#include <QString>
#include <cstdint>
#include <optional>

#include "Views/Timeline/TimelineGeometry.h"

namespace zoetra {

// The keyframe whose curve popover is open.
struct TimelineCurveTarget {
  QString clip;
  std::int64_t t = 0;  // clip-local flicks
  QPointF point;       // where the double click happened
  QString identity() const { return clip + QLatin1Char('@') + QString::number(t); }
  bool operator==(const TimelineCurveTarget&) const = default;
};

// The canvas implements it; main thread.
class TimelineCurveHost {
 public:
  // Where the pointer is over the canvas; nothing before it came or after it left.
  virtual const std::optional<QPointF>& hover() const = 0;
  virtual const TimelineGeometry& geometry() const = 0;
  virtual const std::optional<TimelineCurveTarget>& curve() const = 0;
  // Emits the canvas's curveChanged when the curve is another.
  virtual void setCurve(std::optional<TimelineCurveTarget> curve) = 0;

 protected:
  ~TimelineCurveHost() = default;
};

}  // namespace zoetra
