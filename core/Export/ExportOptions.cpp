// ExportOptions: the even output-size rule.
#include "Export/ExportOptions.h"

#include <algorithm>
#include <cmath>

namespace zoetra {

namespace {

int evenSide(int canvasSide, double scale) {
  // std::round takes halves away from zero; a side of 0, 1 or 2 becomes 2.
  const double scaled = std::round(static_cast<double>(canvasSide) * scale);
  if (scaled < 3) return 2;
  return static_cast<int>(scaled) & ~1;
}

}  // namespace

QSize ExportOptions::size(QSize canvas, double scale) {
  // Written so that NaN, which fails every comparison, lands on the lower bound.
  const double clamped = scale >= 0.05 ? std::min(scale, 1.0) : 0.05;
  return {evenSide(canvas.width(), clamped), evenSide(canvas.height(), clamped)};
}

}  // namespace zoetra
