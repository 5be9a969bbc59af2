// Layout helpers of the design tokens.
#include "DesignSystem/Theme/ZoetraDesign.h"

namespace zoetra::ZoetraDesign::Layout {

// Fits by width first, then by height if that is too tall, and centres the result.
QRectF fit(qreal aspect, const QRectF& rect, qreal inset) {
  const QRectF area = rect.adjusted(inset, inset, -inset, -inset);
  if (!(aspect > 0) || !(area.width() > 0) || !(area.height() > 0)) return {};
  QSizeF size(area.width(), area.width() / aspect);
  // Aspect 2 in a 100 by 40 area gives 100 by 50, too tall, so it becomes 80 by 40.
  if (area.height() < size.height()) size = QSizeF(aspect * area.height(), area.height());
  const QPointF centre = area.center();
  return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

}  // namespace zoetra::ZoetraDesign::Layout
