// MaskGeometry: a clip's mask placed on the canvas, and the edits the on-canvas mask editor makes.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <cstddef>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra::MaskGeometry {

// Pure functions, safe from any thread. Stored geometry is in fractions of the canvas rectangle
// `frame` (origin at its top-left corner, y down) and is never clamped: a mask may reach past the
// canvas. Canvas points are in the canvas area's space.

using Mask = ProjectSnapshot::Mask;
using Point = ProjectSnapshot::Point;

inline constexpr qreal handleSize = 10;
// The smallest side a corner drag leaves, in fractions of the canvas.
inline constexpr double minimumSide = 0.01;

// Where a stored point shows; none for one of fewer than two numbers.
std::optional<QPointF> toCanvas(const Point& point, const QRectF& frame);
// A canvas point as stored. `frame` must not be empty on either side.
Point fromCanvas(QPointF at, const QRectF& frame);
// A rectangle or ellipse mask's rectangle on the canvas; 0.3, 0.3, 0.4, 0.4 of the canvas when the
// stored one is not four numbers.
QRectF rect(const Mask& mask, const QRectF& frame);
// Corner `index` of `rect`: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
QPointF corner(const QRectF& rect, int index);
// What a painted mask's strokes leave covered on the canvas, as the mask is rendered: each stroke a
// line of round ends and joins as wide as its brush (one point a dot), added in order, an erasing
// one taking away what came before it. Strokes without a usable radius or point leave it as it is.
QPainterPath paintedArea(const std::vector<ProjectSnapshot::Stroke>& strokes, const QRectF& frame);

// The edits. None where the stored geometry cannot carry one: a rectangle that is not four
// numbers, a point index past the end or a point of fewer than two numbers.
//
// The rectangle moved by `translation` canvas points, its size kept.
std::optional<Mask> moved(const Mask& start, QPointF translation, const QRectF& frame);
// Corner `index` put at `to`, the opposite corner of the start's rectangle fixed; past that corner
// the rectangle turns over, and no side becomes shorter than minimumSide.
std::optional<Mask> resized(const Mask& start, int index, const Point& to);
// `point` inserted after the stored point nearest to it (the lower index on a tie), or first into
// an empty path. Points of fewer than two numbers are never nearest.
Mask withPointAdded(const Mask& mask, const Point& point);
// Only while the path keeps at least three points.
std::optional<Mask> withPointRemoved(const Mask& mask, std::size_t index);
std::optional<Mask> withPointMoved(const Mask& start, std::size_t index, const Point& to);

}  // namespace zoetra::MaskGeometry
