// The area selector's rectangle arithmetic.
#include "Capture/AreaSelection.h"

#include <algorithm>
#include <cmath>

namespace zoetra::AreaSelection {

namespace {

// The even pixel count of a span at `scale`, back in points.
double snappedSpan(double span, double scale) {
  // A span of 33.5 points at scale 2 is 67 pixels; the odd pixel is dropped, and 66 pixels come
  // back as 33 points.
  double pixels = std::floor(scale * span);
  pixels -= std::fmod(pixels, 2.0);
  return pixels / scale;
}

}  // namespace

std::optional<QRectF> rect(QPointF a, QPointF b, const QRectF& bounds, double scale) {
  // Taking the minimum and maximum makes the drag's direction irrelevant. With bounds starting at
  // 0, a drag from -50 to 10 keeps a width of 10 and fails the size test below.
  const double left = std::clamp(std::min(a.x(), b.x()), bounds.left(), bounds.right());
  const double right = std::clamp(std::max(a.x(), b.x()), bounds.left(), bounds.right());
  const double top = std::clamp(std::min(a.y(), b.y()), bounds.top(), bounds.bottom());
  const double bottom = std::clamp(std::max(a.y(), b.y()), bounds.top(), bounds.bottom());
  if (right - left < minimum || bottom - top < minimum) return std::nullopt;
  // The origin is floored and the spans can only shrink, so the right and bottom edges do not move
  // outwards. At scale 2, a left edge of 10.3 becomes 10.
  return QRectF(std::floor(scale * left) / scale, std::floor(scale * top) / scale,
                snappedSpan(right - left, scale), snappedSpan(bottom - top, scale));
}

QString label(const QRectF& rect, double scale) {
  // Rounding, not truncating, absorbs the tiny error left when snappedSpan() divides by the scale
  // and this multiplies again.
  const auto pixels = [scale](double points) { return QString::number(std::llround(scale * points)); };
  return pixels(rect.width()) + QStringLiteral(" \u00d7 ") + pixels(rect.height());
}

QRectF clamped(const QRectF& rect, const QRectF& bounds) {
  // The size is cut first, so that `bounds.right() - width` below cannot fall left of the bounds.
  const double width = std::min(rect.width(), bounds.width());
  const double height = std::min(rect.height(), bounds.height());
  // In bounds from 0 to 100, a rectangle at 90 with width 30 moves to 70.
  const double x = std::min(std::max(rect.left(), bounds.left()), bounds.right() - width);
  const double y = std::min(std::max(rect.top(), bounds.top()), bounds.bottom() - height);
  return {x, y, width, height};
}

}  // namespace zoetra::AreaSelection
