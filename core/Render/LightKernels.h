// The light kernel: one light animation's look drawn over a layer's sheet.
#pragma once

#include "Media/Texture.h"
#include "Render/EffectBlocks.h"

namespace zoetra {

class RowBandPool;

// Draws the light's colour, shaped by its style at its progress, through its blend mode over
// `image` into `out` (both rgbaFloat of one size, distinct). The light follows the layer: it lands
// only where the image has alpha, which the result keeps unchanged. Strength 0 copies the image.
// Inputs that do not fit: `out` receives the image unchanged.
void lightPass(const LightBlock& block, const Texture& image, const Texture& out, RowBandPool* pool);

// The light's intensity, 0 to 1, at layer point (u, v), and its tint (1, 1, 1 but for holo).
// Exposed for the kernel's tests.
float lightIntensity(const LightBlock& block, float u, float v, float tint[3]);

}  // namespace zoetra
