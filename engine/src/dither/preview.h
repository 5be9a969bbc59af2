// One image shown in an encoder's colours, for the quick look before an export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dither/dither.h"
#include "quant/palette_set.h"

namespace zt::dither {

// Scratch buffers of previews, kept by the encoder handle between calls; one user at a time.
struct PreviewScratch {
  std::vector<uint8_t> indices;
  ErrorRows rows;
};

// Remaps the image (width x height BGRA, rows stride bytes apart) with the set, the method and
// strength, no temporal reuse, and writes packed BGRA to out (width x 4 bytes per row): the palette
// colour with alpha 255, or 0, 0, 0, 0 for pixels that took the transparent index. The transparent
// index is used only when the pushed frames hold transparency (transparency) and the set has the
// slot. Fills the set's nearest cache. Throws std::bad_alloc (scratch growth only).
void previewImage(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride, quant::PaletteSet& set,
                  bool transparency, Method method, float strength, PreviewScratch& scratch, uint8_t* out);

}  // namespace zt::dither
