// The pixel size and frame interval of a screen-capture stream.
#pragma once

#include <QSizeF>
#include <cstdint>

namespace zoetra {

struct StreamShape {
  int width = 2;               // even, at least 2
  int height = 2;              // even, at least 2
  double frameInterval = 1.0;  // seconds, 1/60 to 1

  // `area` (points) × `scale`, rounded half away from zero, made even and at least 2; the interval
  // from `fps` held within 1...60. Sizes come from screens and windows: a product that is not finite
  // or does not fit an int is a programming error.
  static StreamShape make(QSizeF area, double scale, int fps);

  // The frame interval as a count of 1/`timescale` seconds, rounded to the nearest tick (30 fps:
  // 20 at 600).
  std::int64_t frameTicks(std::int64_t timescale = 600) const;

  friend bool operator==(const StreamShape&, const StreamShape&) = default;
};

}  // namespace zoetra
