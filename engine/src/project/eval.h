// Layer evaluation: what the canvas shows at a time, as layers a compositor draws bottom to top.
#pragma once

#include <cstddef>
#include <optional>

#include "project/model.h"
#include "zoetra_engine.h"

namespace zt::project::eval {

// Collects layers in drawing order into a caller's array: writes while there is room and counts
// every layer, so the caller learns the size it needs.
struct LayerSink {
  ZtLayer* out = nullptr;
  size_t capacity = 0;
  size_t count = 0;
  void push(const ZtLayer& layer) {
    if (count < capacity) out[count] = layer;
    ++count;
  }
};

// A layer with the neutral values every kind starts from: no asset, full source rectangle,
// unrestricted mask, no colour, fully revealed, motion scale 1.
ZtLayer blankLayer(size_t trackIndex, size_t clipIndex);

// The layer of one clip at project time t, or nothing when the clip cannot be drawn (a caption
// without a measured size, media whose asset is missing). Does not check that t lies inside the
// clip: keyframes, animations and fades hold their edge values outside it, the media runs on.
std::optional<ZtLayer> clipLayer(const Model& model, size_t trackIndex, size_t clipIndex, Time t);

// Every layer of the project at t, transitions included, in drawing order. Writes the first
// capacity layers and returns the total. Allocates nothing.
size_t evaluate(const Model& model, Time t, ZtLayer* out, size_t capacity);

}  // namespace zt::project::eval
