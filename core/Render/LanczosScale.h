// Lanczos-3 downscaling of a cropped part of a texture onto a smaller linear float sheet.
#pragma once

#include "Media/Texture.h"

namespace zoetra {

class RowBandPool;

// Resamples the part (x, y, width, height), in texels of `source` (bgra8Srgb or rgbaFloat), so that
// it fills `target` (rgbaFloat) exactly. Separable Lanczos-3 on linear premultiplied values, its
// support widened by the reduction so every source texel contributes; texels beyond the source's
// edges repeat the edge. The ringing a hard edge causes is cut back: alpha within [0, 1], colour
// within [0, α]. Nothing happens for formats that do not fit, an empty part, or a part with a
// value that is not finite or lies beyond four times the source's longer side.
void lanczosScale(const Texture& source, const double part[4], const Texture& target, RowBandPool* pool);

}  // namespace zoetra
