// Crop rectangle geometry.
#include "App/Edits/CropGeometry.h"

#include <algorithm>
#include <cmath>

#include "Base/Rounding.h"

namespace zoetra::crop {

namespace {

// Even, and within the range of int, so the cast in `even` is always defined.
constexpr double kLargestEven = 1 << 30;
constexpr int kTallest = 4096;

// A corner answers true to one horizontal and one vertical test, which is how `drag` moves two
// edges at once.
bool movesLeft(Handle h) { return h == Handle::topLeft || h == Handle::left || h == Handle::bottomLeft; }
bool movesRight(Handle h) { return h == Handle::topRight || h == Handle::right || h == Handle::bottomRight; }
bool movesTop(Handle h) { return h == Handle::topLeft || h == Handle::top || h == Handle::topRight; }
bool movesBottom(Handle h) {
  return h == Handle::bottomLeft || h == Handle::bottom || h == Handle::bottomRight;
}

}  // namespace

std::optional<double> ratio(CropAspect aspect, double sourceWidth, double sourceHeight) {
  switch (aspect) {
    case CropAspect::free:
      return std::nullopt;
    case CropAspect::original:
      return sourceWidth / std::max(sourceHeight, 1.0);
    case CropAspect::square:
      return 1.0;
    case CropAspect::fourThree:
      return 4.0 / 3.0;
    case CropAspect::sixteenNine:
      return 16.0 / 9.0;
    case CropAspect::nineSixteen:
      return 9.0 / 16.0;
  }
  return std::nullopt;
}

// Takes the largest area of ratio `r` that fits inside the crop, centred on it. The comparison is
// made in pixels because the fractions of width and height have different scales. A full 1920 by
// 1080 crop at ratio 1 becomes 1080 by 1080, with x = 420 / 1920 = 0.21875.
Crop fit(const Crop& crop, double r, double W, double H) {
  const double pw = crop.w * W, ph = crop.h * H;
  const double width = ph < pw / r ? ph * r : pw;
  const double height = ph < pw / r ? ph : pw / r;
  return {crop.x + (pw - width) * 0.5 / W, crop.y + (ph - height) * 0.5 / H, width / W, height / H};
}

Crop drag(const Crop& c, Handle handle, double dx, double dy, std::optional<double> r, double W, double H) {
  if (handle == Handle::body) {
    // Limits the position rather than the size, so a crop pushed against the border keeps its
    // dimensions.
    return {std::min(std::max(c.x + dx, 0.0), 1 - c.w), std::min(std::max(c.y + dy, 0.0), 1 - c.h), c.w, c.h};
  }
  const double right = c.x + c.w, bottom = c.y + c.h;
  // A moving edge stops at the source border and at `minimum` from the opposite edge.
  double x = movesLeft(handle) ? std::min(std::max(c.x + dx, 0.0), right - minimum) : c.x;
  const double newRight = movesRight(handle) ? std::max(std::min(right + dx, 1.0), x + minimum) : right;
  double y = movesTop(handle) ? std::min(std::max(c.y + dy, 0.0), bottom - minimum) : c.y;
  const double newBottom = movesBottom(handle) ? std::max(std::min(bottom + dy, 1.0), y + minimum) : bottom;
  const double w = newRight - x, h = newBottom - y;
  if (!r) return {x, y, w, h};

  // The dragged side leads: top and bottom handles set the height, every other handle the width.
  const bool byHeight = handle == Handle::top || handle == Handle::bottom;
  // The ratio holds between pixels, not fractions: half of 1920 is 960, which at 16:9 gives a
  // height of 540.
  double heightPx = byHeight ? h * H : w * W / *r;
  if (y + heightPx / H > 1) heightPx = (1 - y) * H;
  double height = heightPx / H;
  double width = *r * heightPx / W;
  // The height is derived again from the shortened width, otherwise the ratio would be lost.
  if (x + width > 1) {
    width = 1 - x;
    height = width * W / *r / H;
  }
  // The ratio may have changed the size, so handles on the top or left are placed again from the
  // edge opposite them. The others keep x and y.
  switch (handle) {
    case Handle::topLeft:
      y = newBottom - height;
      x = newRight - width;
      break;
    case Handle::top:
    case Handle::topRight:
      y = newBottom - height;
      break;
    case Handle::left:
    case Handle::bottomLeft:
      x = newRight - width;
      break;
    default:
      break;
  }
  return {x, y, width, height};
}

// Steps are in source pixels, hence the division into fractions.
Crop nudge(const Crop& c, int dx, int dy, double W, double H) {
  return {std::min(std::max(c.x + dx / W, 0.0), 1 - c.w), std::min(std::max(c.y + dy / H, 0.0), 1 - c.h), c.w,
          c.h};
}

int even(double x) {
  // Written as a negation so that NaN also gives 16.
  if (!(x > 16)) return 16;
  // Halving, rounding and doubling gives an even result: 25 becomes 12.5, then 13, then 26.
  const double doubled = roundHalfAway(x / 2) * 2;
  return static_cast<int>(std::min(doubled, kLargestEven));
}

std::optional<int> canvasHeight(const Crop& crop, double W, double H, double canvasWidth) {
  const double aspect = crop.w * W / std::max(crop.h * H, 1.0);
  const double height = canvasWidth / aspect;
  // Zero divided by zero ends here; an infinite height passes on and is capped.
  if (std::isnan(height)) return std::nullopt;
  return std::min(even(height), kTallest);
}

}  // namespace zoetra::crop
