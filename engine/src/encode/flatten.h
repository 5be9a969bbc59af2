// Flattening of partly transparent BGRA pixels over the matte colour before frames are stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/settings.h"

namespace zt::encode {

// True when some pixel has an alpha other than 0 and 255 (such a frame must be flattened).
bool hasPartialAlpha(const uint8_t* bgra, size_t stride, uint32_t width, uint32_t height);

// Writes the flattened frame, packed (width x 4 bytes per row), into out. Colour channels are
// taken as premultiplied: alpha 128 to 254 adds the matte's share (255 - alpha) and becomes
// opaque; alpha below 128 becomes transparent black; opaque pixels are copied.
void flattenOverMatte(const uint8_t* bgra, size_t stride, uint32_t width, uint32_t height, Matte matte,
                      uint8_t* out);

}  // namespace zt::encode
