// The rules of the area selector's drag rectangle: clamping, minimum size, pixel snapping and the
// size label. Coordinates are points with the origin at the top left and y growing downwards.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace zoetra::AreaSelection {

// The smallest width and height of a selected area, in points.
inline constexpr double minimum = 16;

// The rectangle dragged from `a` to `b` in either direction, each edge held inside `bounds` (the
// screen's frame) before the size test; nothing when narrower or lower than `minimum`. The result
// is snapped to the pixel grid of `scale`: a whole-pixel origin and an even pixel size.
std::optional<QRectF> rect(QPointF a, QPointF b, const QRectF& bounds, double scale);

// "800 × 600": the rectangle's size in pixels at `scale`, each rounded half away from zero.
QString label(const QRectF& rect, double scale);

// `rect` shrunk to fit `bounds` where it is larger and shifted back inside them.
QRectF clamped(const QRectF& rect, const QRectF& bounds);

}  // namespace zoetra::AreaSelection
