// EffectBands: a layer's filters run a few rows at a time, for effects that work pixel by pixel.
#pragma once

#include <cstdint>

#include "Media/Texture.h"
#include "Render/LayerBlock.h"
#include "Render/LayerEffects.h"

namespace zoetra {

class FilterGraph;
class RowBandPool;

// Whether `effects` can run by bands: filters only (no lights, no mask), each of a kind whose pixel
// depends on that pixel alone and not on where it lies, and at least one of them with finite numbers.
bool runsByBands(const LayerEffects& effects);

// What FilterGraph::apply and a composite over the canvas do for a layer with such effects, a band
// of rows at a time so that every step of a row finds it in the cache: the layer's picture drawn
// (replacing, clip applied; for an adjustment layer, the canvas under it taken as it is), each
// filter in turn, and the result composited over `canvas` with `opacity` and `blend`. `clearFirst`:
// as drawLayer's, for a canvas whose clear was deferred. Look tables come from `graph`.
void drawByBands(const Texture& canvas, const Texture& picture, const LayerBlock& block, float opacity,
                 uint32_t blend, const LayerEffects& effects, FilterGraph& graph, RowBandPool* pool,
                 const float* clearFirst);

}  // namespace zoetra
