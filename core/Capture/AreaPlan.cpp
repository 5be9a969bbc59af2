// The rectangle an area is read from: points to pixels, kept inside the display.
#include "Capture/AreaPlan.h"

#include <algorithm>
#include <cmath>

namespace zoetra {

AreaPlan AreaPlan::make(const QRect& displayGeometry, const QRectF& rect, double scale, int fps) {
  const StreamShape shape = StreamShape::make(rect.size(), scale, fps);
  const auto corner = [&](double points, int displayStart, int displayLength, int length) {
    const int pixel = displayStart + static_cast<int>(std::floor(points * scale));
    return std::clamp(pixel, displayStart, std::max(displayStart, displayStart + displayLength - length));
  };
  const int x = corner(rect.x(), displayGeometry.x(), displayGeometry.width(), shape.width);
  const int y = corner(rect.y(), displayGeometry.y(), displayGeometry.height(), shape.height);
  return {QRect(x, y, shape.width, shape.height), shape};
}

}  // namespace zoetra
