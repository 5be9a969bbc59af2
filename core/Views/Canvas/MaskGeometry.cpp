// The mask editor's arithmetic.
#include "Views/Canvas/MaskGeometry.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zoetra::MaskGeometry {

namespace {

// Converts masks between stored fractions and canvas points, and builds edited copies of them.
// toCanvas() and fromCanvas() are inverses for a frame with non-zero sides, and every edit leaves
// its input untouched and works in fractions. An edit that cannot be carried out returns none,
// which the caller must check before using the result.
constexpr std::size_t fewestPoints = 3;

bool isRect(const std::vector<double>& rect) { return rect.size() == 4; }

}  // namespace

std::optional<QPointF> toCanvas(const Point& point, const QRectF& frame) {
  if (point.size() < 2) return std::nullopt;
  return QPointF(frame.left() + point[0] * frame.width(), frame.top() + point[1] * frame.height());
}

// With a frame starting at 50 and 400 wide, x = 250 is stored as 0.5. An empty side would divide
// by zero.
Point fromCanvas(QPointF at, const QRectF& frame) {
  return {(at.x() - frame.left()) / frame.width(), (at.y() - frame.top()) / frame.height()};
}

QRectF rect(const Mask& mask, const QRectF& frame) {
  const std::vector<double> r = isRect(mask.rect) ? mask.rect : std::vector<double>{0.3, 0.3, 0.4, 0.4};
  return {frame.left() + r[0] * frame.width(), frame.top() + r[1] * frame.height(), r[2] * frame.width(),
          r[3] * frame.height()};
}

QPainterPath paintedArea(const std::vector<ProjectSnapshot::Stroke>& strokes, const QRectF& frame) {
  QPainterPath covered;
  for (const ProjectSnapshot::Stroke& stroke : strokes) {
    // The width scales the radius for both axes, so the brush stays round on a canvas that is not
    // square.
    const qreal radius = stroke.radius * frame.width();
    std::vector<QPointF> points;
    for (const Point& stored : stroke.points)
      if (const std::optional<QPointF> point = toCanvas(stored, frame)) points.push_back(*point);
    if (points.empty() || !std::isfinite(radius) || radius <= 0) continue;
    QPainterPath shape;
    if (points.size() == 1) {
      shape.addEllipse(points.front(), radius, radius);
    } else {
      QPainterPath line(points.front());
      for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
      QPainterPathStroker brush;
      brush.setWidth(2 * radius);
      brush.setCapStyle(Qt::RoundCap);
      brush.setJoinStyle(Qt::RoundJoin);
      shape = brush.createStroke(line);
    }
    // Order matters: an erasing stroke cuts only what is covered so far, and a later stroke can
    // paint over the gap.
    covered = stroke.erase ? covered.subtracted(shape) : covered.united(shape);
  }
  // Merges overlapping pieces, so that stroking the result draws no edges inside the covered area.
  return covered.simplified();
}

QPointF corner(const QRectF& rect, int index) {
  return {index % 2 == 1 ? rect.right() : rect.left(), index > 1 ? rect.bottom() : rect.top()};
}

std::optional<Mask> moved(const Mask& start, QPointF translation, const QRectF& frame) {
  if (!isRect(start.rect)) return std::nullopt;
  Mask mask = start;
  mask.rect[0] += translation.x() / frame.width();
  mask.rect[1] += translation.y() / frame.height();
  return mask;
}

std::optional<Mask> resized(const Mask& start, int index, const Point& to) {
  if (!isRect(start.rect) || to.size() < 2 || index < 0 || index > 3) return std::nullopt;
  // For 0.3, 0.3, 0.4, 0.4, dragging corner 0 fixes 0.7, 0.7, and dragging corner 3 fixes 0.3,
  // 0.3.
  const std::vector<double>& r = start.rect;
  // The corner diagonally opposite the dragged one.
  const double fixedX = index % 2 == 1 ? r[0] : r[0] + r[2];
  const double fixedY = index > 1 ? r[1] : r[1] + r[3];
  Mask mask = start;
  // Taking the smaller coordinate as the origin and the distance as the side keeps sides positive
  // after a turn: corner 0 of that rectangle dragged to 0.9, 0.5 gives 0.7, 0.5, 0.2, 0.2.
  mask.rect = {std::min(to[0], fixedX), std::min(to[1], fixedY),
               std::max(std::abs(to[0] - fixedX), minimumSide),
               std::max(std::abs(to[1] - fixedY), minimumSide)};
  return mask;
}

// `point` must hold two numbers, as fromCanvas() gives; it is read unchecked.
Mask withPointAdded(const Mask& mask, const Point& point) {
  std::optional<std::size_t> nearest;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < mask.points.size(); ++i) {
    const Point& each = mask.points[i];
    if (each.size() < 2) continue;
    const double distance = std::hypot(each[0] - point[0], each[1] - point[1]);
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  Mask added = mask;
  // When the last point is nearest this is the end of the list, so the new point falls on the
  // closing edge.
  const std::size_t at = nearest ? *nearest + 1 : 0;
  added.points.insert(added.points.begin() + std::ptrdiff_t(at), point);
  return added;
}

std::optional<Mask> withPointRemoved(const Mask& mask, std::size_t index) {
  if (mask.points.size() <= fewestPoints || index >= mask.points.size()) return std::nullopt;
  Mask removed = mask;
  removed.points.erase(removed.points.begin() + std::ptrdiff_t(index));
  return removed;
}

std::optional<Mask> withPointMoved(const Mask& start, std::size_t index, const Point& to) {
  if (index >= start.points.size() || start.points[index].size() < 2) return std::nullopt;
  Mask mask = start;
  // Replaces the whole stored point, including any numbers beyond the first two.
  mask.points[index] = to;
  return mask;
}

}  // namespace zoetra::MaskGeometry
