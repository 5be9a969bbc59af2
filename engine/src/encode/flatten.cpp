// Flattening of partly transparent pixels over the matte.
#include "encode/flatten.h"

#include <cstring>

namespace zt::encode {

bool hasPartialAlpha(const uint8_t* bgra, size_t stride, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = bgra + y * stride;
    // Alpha 0 and 255 both wrap to 0 or 1 after adding 1; a branch-free sweep per row lets
    // the compiler vectorise the common all-opaque case.
    unsigned partial = 0;
    for (uint32_t x = 0; x < width; ++x) partial |= static_cast<uint8_t>(row[x * 4 + 3] + 1) > 1;
    if (partial != 0) return true;
  }
  return false;
}

void flattenOverMatte(const uint8_t* bgra, size_t stride, uint32_t width, uint32_t height, Matte matte,
                      uint8_t* out) {
  const unsigned m[3] = {matte.blue, matte.green, matte.red};
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = bgra + y * stride;
    uint8_t* dst = out + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      const unsigned alpha = src[3];
      if (alpha == 255) {
        std::memcpy(dst, src, 4);
      } else if (alpha < 128) {
        std::memset(dst, 0, 4);
      } else {
        for (int c = 0; c < 3; ++c) {
          unsigned v = src[c] + ((255 - alpha) * m[c] + 127) / 255;
          dst[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        dst[3] = 255;
      }
    }
  }
}

}  // namespace zt::encode
