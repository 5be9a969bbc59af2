// FilterBlock and LightBlock: what one filter, sharpen, mask or light pass needs, in the graph's terms.
#pragma once

#include <cstdint>

namespace zoetra {

struct FilterBlock {
  // The target sheet's size in pixels.
  int width = 0, height = 0;
  // The filter kind's position (brightness 0 ... chromaKey 28).
  int32_t kind = 0;
  float amount = 0;
  // The filter's first four params; missing ones 0.
  float params[4] = {0, 0, 0, 0};
  // The filter's colours, sRGB-encoded and not premultiplied, 0 to 1.
  float color[4] = {0, 0, 0, 1};
  float color2[4] = {0, 0, 0, 1};
};

struct LightBlock {
  int width = 0, height = 0;
  // The animation kind's position, 10 (shimmer) to 19 (stripes).
  int32_t style = 10;
  // Blend mode index, as the layer kernel's.
  uint32_t blend = 0;
  // Canvas pixel p maps to layer point (u, v) = inverse · p + inverseTranslation, with the matrix
  // column-major: (u, v) = (m0·x + m2·y + t0, m1·x + m3·y + t1). The layer is u, v in [0, 1].
  float inverse[4] = {1, 0, 0, 1};
  float inverseTranslation[2] = {0, 0};
  // The layer's sides in canvas pixels.
  float layerSize[2] = {1, 1};
  // sRGB-encoded, not premultiplied, 0 to 1.
  float color[4] = {1, 1, 1, 1};
  float progress = 0, strength = 0, cycle = 0;
  // Radians.
  float angle = 0;
  float bandWidth = 0, softness = 0;
};

}  // namespace zoetra
