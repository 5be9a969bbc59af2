// Gaussian blur of linear float sheets and coverage planes, separable, threaded by row bands.
#pragma once

#include "Media/Texture.h"

namespace zoetra {

class RowBandPool;

// What the blur sees beyond the sheet's edges: nothing (transparent, so a layer's edge softens
// into its surroundings) or the edge pixel repeated (coverage keeps full strength at the border).
enum class BlurEdge { zero, clamp };

// The largest sigma honoured; larger ones blur as this one (already an average over the sheet).
inline constexpr double maxBlurSigma = 1024.0;

// Blurs `source` into `target`, both rgbaFloat of one size (they may be the same texture). Up to
// sigma 3 the kernel is the exact Gaussian cut at 3 sigma; above, three box passes of matching
// variance, whose cost does not grow with sigma. A sigma that is not positive (or NaN) copies.
// Other formats or sizes: nothing happens.
void gaussianBlur(const Texture& source, const Texture& target, double sigma, BlurEdge edge,
                  RowBandPool* pool);

// The same blur on one plane of width × height floats, rows packed, in place.
void gaussianBlurPlane(float* plane, int width, int height, double sigma, BlurEdge edge, RowBandPool* pool);

}  // namespace zoetra
