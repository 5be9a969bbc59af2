// Blend kernels: the 27 blend modes compositing linear premultiplied pixels over a sheet.
#pragma once

#include <cstdint>

#include "Engine/SnapshotBlend.h"

namespace zoetra {

// Modes are the snapshot's Blend, by index (Blend::normal 0 ... Blend::divide 26).
inline constexpr uint32_t blendModeCount = snapshot::EnumTable<snapshot::Blend>::tokens.size();

// Composites `count` source pixels over as many destination pixels, both R, G, B, A floats in linear
// light, premultiplied. `x`, `y` are the canvas position of the first pixel (dissolve's pattern is
// fixed to the canvas). A mode index of blendModeCount or above blends as normal. A transparent
// source pixel leaves its destination unchanged in every mode.
void blendRow(uint32_t mode, float* destination, const float* source, int count, int x, int y);

}  // namespace zoetra
