// The layer kernel: one layer's texture drawn onto a linear float sheet.
#pragma once

#include "Media/Texture.h"
#include "Render/LayerBlock.h"

namespace zoetra {

class RowBandPool;

enum class LayerDraw {
  // The layer is composited over the sheet with its blend mode.
  composite,
  // The layer's pixels replace the sheet's (blending off): pixels inside the layer but outside the
  // clip rectangle become transparent; pixels outside the layer are left alone.
  replace,
};

// Draws `source` (bgra8Srgb or rgbaFloat) onto `target` (rgbaFloat). Each target pixel whose centre
// maps inside the layer's unit square (0 ≤ x, y < 1) samples the source bilinearly with edges
// clamped, is multiplied by the opacity and blended; edges are aliased, and only the layer's
// bounding box is visited. Nothing is drawn for a block with a field that is not finite, a
// transform without an inverse, or textures of other formats. Rows are split over `pool` (may be
// null: the caller draws alone). The caller must not touch `target` until it returns.
//
// `clearFirst` (premultiplied R, G, B, A; may be null): every pixel of the target is set to it
// first, in the same pass as the draw (each row just before it is drawn, while it is in the cache),
// whether or not anything is drawn.
//
// `rowOffset`: the target holds rows rowOffset, rowOffset + 1, ... of the sheet the block places the
// layer on (a band of a larger sheet), drawn exactly as they are drawn there.
void drawLayer(const Texture& target, const Texture& source, const LayerBlock& block, LayerDraw mode,
               RowBandPool* pool, const float* clearFirst = nullptr, int rowOffset = 0);

}  // namespace zoetra
