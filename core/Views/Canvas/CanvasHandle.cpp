// Drawing the canvas tools' grab handles.
#include "Views/Canvas/CanvasHandle.h"

#include <QPainter>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

QRectF handleSquare(QPointF centre, qreal size) {
  return {centre - QPointF(size / 2, size / 2), QSizeF(size, size)};
}

QPainterPath roundedHandle(QPointF centre, qreal size) {
  return G::continuousRect(handleSquare(centre, size), 2);
}

void paintHandle(QPainter& painter, const QPainterPath& shape) {
  const ZoetraPalette& palette = G::palette();
  painter.fillPath(shape, palette.surfaceElevated());
  // Inside the edge: stroked twice as wide, clipped to the shape.
  painter.save();
  painter.setClipPath(shape, Qt::IntersectClip);
  painter.strokePath(shape, QPen(palette.clipSelected(), 4));
  painter.restore();
}

}  // namespace zoetra
