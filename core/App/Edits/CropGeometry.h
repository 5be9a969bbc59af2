// Crop rectangle geometry: aspect ratios, fitting, handle drags, nudges and the even canvas sizes a
// crop gives. Fractions of the source picture, origin top left, y downwards.
#pragma once

#include <cstdint>
#include <optional>

#include "App/Edits/CropAspect.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

namespace crop {

using Crop = ProjectSnapshot::Crop;

// The grab points of the crop overlay, in the order the drag arithmetic relies on; `body` is the
// whole rectangle. Here, beside the geometry, so the canvas overlay and the model share one list.
enum class Handle : std::uint8_t {
  topLeft,
  top,
  topRight,
  right,
  bottomRight,
  bottom,
  bottomLeft,
  left,
  body
};

// The smallest width or height an edge drag leaves.
inline constexpr double minimum = 0.02;

// Width over height that `aspect` keeps; none for free. `original` is the source's own.
std::optional<double> ratio(CropAspect aspect, double sourceWidth, double sourceHeight);

// The largest rectangle of `ratio` inside `crop`, centred in it.
Crop fit(const Crop& crop, double ratio, double sourceWidth, double sourceHeight);

// The rectangle after dragging `handle` by (dx, dy) fractions from `from`. Edges stay in 0 ... 1 and
// at least `minimum` apart; the body moves without changing size. With a ratio (and a source size)
// the side opposite the handle stays put and the dependent side follows the ratio.
Crop drag(const Crop& from, Handle handle, double dx, double dy, std::optional<double> ratio,
          double sourceWidth, double sourceHeight);

// Moved by whole source pixels and kept inside the picture.
Crop nudge(const Crop& crop, int dx, int dy, double sourceWidth, double sourceHeight);

// An even pixel count of at least 16: x halved, rounded half away from zero, doubled. Anything not
// a number above 16 gives 16; huge values stop at 2^30.
int even(double x);

// The canvas height that gives `canvasWidth` the crop's proportions, within 16 ... 4096; none when
// it is not a number (no finite proportion to keep). A zero-width crop is infinitely tall: 4096.
std::optional<int> canvasHeight(const Crop& crop, double sourceWidth, double sourceHeight,
                                double canvasWidth);

}  // namespace crop

}  // namespace zoetra
