// CanvasHandle: the grab handles the on-canvas tools draw: a light face with a selection-coloured
// border inside its edge.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace zoetra {

// How far (points) a press on a handle moves before it counts as a drag rather than a click.
inline constexpr qreal minimumDrag = 1;

// The `size` × `size` square centred on `centre`.
QRectF handleSquare(QPointF centre, qreal size);
// The square with continuous corners of radius 2.
QPainterPath roundedHandle(QPointF centre, qreal size);
// `shape` filled with surfaceElevated, with a 2-point clipSelected border inside its edge.
void paintHandle(QPainter& painter, const QPainterPath& shape);

}  // namespace zoetra
