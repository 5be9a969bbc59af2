// AreaPlan: where a rectangle of a display is read, and the shape of its stream.
#pragma once

#include <QRect>
#include <QRectF>

#include "Capture/StreamShape.h"

namespace zoetra {

struct AreaPlan {
  QRect grab;  // pixels, in the coordinates `displayGeometry` is given in
  StreamShape shape;

  // `rect` (points of the display) at `scale` pixels per point from the display's corner, its size
  // the shape's, moved back inside the display where rounding pushed it out.
  static AreaPlan make(const QRect& displayGeometry, const QRectF& rect, double scale, int fps);
};

}  // namespace zoetra
