// SolidTextures: one-pixel textures of solid-colour layers.
#include "Render/SolidTextures.h"

#include <algorithm>
#include <cmath>

namespace zoetra {

namespace {

// NaN and infinities become 0, as converting them to an integer would be undefined. Finite values
// are rounded and then clamped: 0.5 gives 128, 1.2 gives 255 and -0.1 gives 0.
uint8_t byte(float component) {
  const double scaled = std::isfinite(component) ? std::round(double(component) * 255.0) : 0.0;
  return uint8_t(std::clamp(scaled, 0.0, 255.0));
}

}  // namespace

SolidTextures& SolidTextures::shared() {
  static SolidTextures* instance = new SolidTextures;  // lives for the process, used by any thread
  return *instance;
}

std::optional<Texture> SolidTextures::texture(const ZtLayer& layer, const RenderDevice&) {
  // The key is the rounded colour, so components of 0.5 and 0.501, both 128, share one texture.
  const std::array<uint8_t, 3> rgb{byte(layer.color[0]), byte(layer.color[1]), byte(layer.color[2])};
  std::lock_guard guard(lock_);
  if (auto it = cache_.find(rgb); it != cache_.end()) return it->second;
  std::optional<Texture> texture = Texture::make(1, 1, PixelFormat::bgra8Srgb);
  if (!texture) return std::nullopt;
  uint8_t* pixel = texture->mutableRow(0);
  // Bytes go in B, G, R, A order. With alpha at 255 the premultiplied colour equals the plain one.
  pixel[0] = rgb[2];
  pixel[1] = rgb[1];
  pixel[2] = rgb[0];
  pixel[3] = 255;
  // Emptied before the insertion, so the new texture stays cached.
  if (cache_.size() > capacity) cache_.clear();
  cache_.emplace(rgb, *texture);
  return texture;
}

size_t SolidTextures::count() const {
  std::lock_guard guard(lock_);
  return cache_.size();
}

void SolidTextures::clear() {
  std::lock_guard guard(lock_);
  cache_.clear();
}

}  // namespace zoetra
