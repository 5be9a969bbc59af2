// Preview remapping: the frame stage's mapping without reuse, expanded back to BGRA.
#include "dither/preview.h"

namespace zt::dither {

// Maps one image to palette indices in the scratch buffer, then turns each index back into a BGRA
// pixel through the set's table. Index buffer and error rows live in the scratch, so repeated
// previews reuse their memory.
void previewImage(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride, quant::PaletteSet& set,
                  bool transparency, Method method, float strength, PreviewScratch& scratch, uint8_t* out) {
  const size_t pixels = size_t(width) * height;
  // Grows but never shrinks: after a larger image the tail holds stale indices, so the loop below
  // stops at pixels.
  if (scratch.indices.size() < pixels) scratch.indices.resize(pixels);
  QuantizeOptions options;
  options.method = method;
  options.strength = strength;
  if (transparency) options.transparentIndex = set.transparentIndex();
  quantize(bgra, width, height, stride, set, options, nullptr, scratch.indices.data(), scratch.rows);
  const std::vector<base::Rgb8>& table = set.table();
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t index = scratch.indices[i];
    uint8_t* p = out + i * 4;
    if (options.transparentIndex && index == *options.transparentIndex) {
      p[0] = p[1] = p[2] = p[3] = 0;
      continue;
    }
    const base::Rgb8 c = table[index];
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = 255;
  }
}

}  // namespace zt::dither
