// LayerBlock: everything the layer kernel needs to draw one layer, in the compositor's terms.
#pragma once

#include <cstdint>

namespace zoetra {

struct LayerBlock {
  // The affine map from the layer's unit square to canvas pixels (origin top-left, y down): point
  // (x, y) goes to (a·x + c·y + tx, b·x + d·y + ty).
  float a = 1, b = 0, c = 0, d = 1;
  float tx = 0, ty = 0;
  // The shown part of the upright source as fractions: x, y, width, height.
  float sourceRect[4] = {0, 0, 1, 1};
  // Layer point (u, v) of the source rectangle samples the stored texture at
  // (m0·u + m2·v + ox, m1·u + m3·v + oy), in fractions of the stored texture; it turns the stored
  // picture upright (see setRotation).
  float textureMatrix[4] = {1, 0, 0, 1};
  float textureOffset[2] = {0, 0};
  // 0 to 1.
  float opacity = 1;
  // Blend mode index (BlendMode); above the last mode draws as normal.
  uint32_t blend = 0;
  // Pixels whose centres lie outside min x, min y (inclusive), max x, max y (exclusive) are
  // transparent. The default clips nothing.
  float clipRect[4] = {-1e9f, -1e9f, 1e9f, 1e9f};

  // A block covering a whole width × height target with the whole texture.
  static LayerBlock covering(int width, int height) {
    LayerBlock block;
    block.a = static_cast<float>(width);
    block.d = static_cast<float>(height);
    return block;
  }

  // The texture mapping of a picture stored turned by `degrees` clockwise from upright, so that it
  // draws upright. The degrees are reduced into 0 to 359 first (−90 is 270); values other than 90,
  // 180 and 270 map as 0.
  void setRotation(int degrees) {
    const int r = ((degrees % 360) + 360) % 360;
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    const float quarter[6] = {0, -1, 1, 0, 0, 1};
    const float half[6] = {-1, 0, 0, -1, 1, 1};
    const float threeQuarters[6] = {0, 1, -1, 0, 1, 0};
    const float* m = r == 90 ? quarter : r == 180 ? half : r == 270 ? threeQuarters : identity;
    for (int i = 0; i < 4; ++i) textureMatrix[i] = m[i];
    textureOffset[0] = m[4];
    textureOffset[1] = m[5];
  }
};

}  // namespace zoetra
