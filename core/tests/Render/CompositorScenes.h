// The compositor's benchmark scenes, shared by its benchmark and the test that renders them through
// the fast and the plain kernels: video-like frames, soft-edged stickers and a five-layer frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "Media/Texture.h"
#include "Render/Compositor.h"
#include "Render/LayerEffects.h"

namespace zoetra::scenes {

// An opaque 8-bit frame with smooth gradients, like a decoded video frame.
inline Texture videoFrame(int width, int height) {
  Texture frame = *Texture::make(width, height, PixelFormat::bgra8Srgb);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame.mutableRow(y);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = static_cast<uint8_t>(x * 255 / width);
      row[4 * x + 1] = static_cast<uint8_t>(y * 255 / height);
      row[4 * x + 2] = static_cast<uint8_t>((x + y) & 255);
      row[4 * x + 3] = 255;
    }
  }
  return frame;
}

// White with alpha falling off over `edge` pixels at every side, premultiplied.
inline Texture softTexture(int width, int height, int edge) {
  Texture texture = *Texture::make(width, height, PixelFormat::bgra8Srgb);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = texture.mutableRow(y);
    for (int x = 0; x < width; ++x) {
      const int d = std::min({x, y, width - 1 - x, height - 1 - y});
      const auto a = static_cast<uint8_t>(std::min(255, d * 255 / edge));
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = a;
    }
  }
  return texture;
}

// A width × height layer at (x, y), turned by `degrees`.
inline ZtLayer placed(float width, float height, float x, float y, float degrees = 0) {
  ZtLayer layer = quad(1, 1);
  const float r = degrees * 3.14159265f / 180.0f;
  layer.transform[0] = width * std::cos(r);
  layer.transform[1] = width * std::sin(r);
  layer.transform[2] = -height * std::sin(r);
  layer.transform[3] = height * std::cos(r);
  layer.transform[4] = x;
  layer.transform[5] = y;
  return layer;
}

inline ProjectSnapshot::Filter filterOf(ProjectSnapshot::FilterKind kind, double amount) {
  ProjectSnapshot::Filter filter;
  filter.kind = kind;
  filter.amount = amount;
  filter.params = {0, 0, 0, 0};
  filter.color = QStringLiteral("#00FF00FF");
  filter.color2 = QStringLiteral("#FFFFFFFF");
  filter.enabled = true;
  return filter;
}

// Layers with their sources by position, and effects.
struct Scene {
  int width = 0, height = 0;
  std::vector<ZtLayer> layers;
  std::unordered_map<uint32_t, LayerSource> sources;
  std::map<size_t, LayerEffects> effects;
};

// A picture with a contrast filter, a caption-sized texture with soft edges, a sticker turned 15°,
// a sticker at 0.6 (pre-scaled) and an adjustment layer with saturation, on a canvas `scale` of
// 1920 × 1080, the picture decoded at `pictureScale` of that.
inline Scene fiveLayerScene(float scale, float pictureScale) {
  Scene scene;
  scene.width = static_cast<int>(1920 * scale);
  scene.height = static_cast<int>(1080 * scale);
  const auto width = static_cast<float>(scene.width), height = static_cast<float>(scene.height);
  scene.layers = {
      placed(width, height, 0, 0),
      placed(800 * scale, 160 * scale, 560 * scale, 820 * scale),
      placed(256 * scale, 256 * scale, 200 * scale, 150 * scale, 15),
      placed(256 * 0.6f * scale, 256 * 0.6f * scale, 1500 * scale, 200 * scale),
      placed(width, height, 0, 0),
  };
  const Texture sticker = softTexture(256, 256, 24);
  scene.sources = {
      {0, {videoFrame(static_cast<int>(1920 * pictureScale), static_cast<int>(1080 * pictureScale)), 0, {}}},
      {1, {softTexture(static_cast<int>(800 * scale), static_cast<int>(160 * scale), 12), 0, {}}},
      {2, {sticker, 0, {}}},
      {3, {sticker, 0, {}}},
      {4, {softTexture(1, 1, 1), 0, {}}},
  };
  scene.effects[0].filters = {filterOf(ProjectSnapshot::FilterKind::contrast, 0.2)};
  scene.effects[4].adjust = true;
  scene.effects[4].filters = {filterOf(ProjectSnapshot::FilterKind::saturation, 0.3)};
  return scene;
}

}  // namespace zoetra::scenes
