// The stream shape's size and interval arithmetic.
#include "Capture/StreamShape.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zoetra {

namespace {

// Turns an area in points and a frame rate into whole, even pixel sizes and an interval in
// seconds, and converts that interval to ticks.
int evenPixels(double points, double scale) {
  const double product = std::round(points * scale);
  Q_ASSERT_X(std::isfinite(product) && std::abs(product) <= std::numeric_limits<int>::max(),
             "StreamShape::make", "a stream size must be a finite pixel count");
  int pixels = static_cast<int>(product);
  // An odd count loses one pixel: 101 points at scale 1.25 round to 126 and stay, 127 becomes 126,
  // and 1 becomes 0, which the minimum lifts to 2.
  pixels -= pixels % 2;
  return std::max(pixels, 2);
}

}  // namespace

StreamShape StreamShape::make(QSizeF area, double scale, int fps) {
  const int rate = std::clamp(fps, 1, 60);
  return {evenPixels(area.width(), scale), evenPixels(area.height(), scale), 1.0 / rate};
}

std::int64_t StreamShape::frameTicks(std::int64_t timescale) const {
  return std::llround(frameInterval * static_cast<double>(timescale));
}

}  // namespace zoetra
