// SolidTextures: the process's cache of one-pixel textures for solid-colour layers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "Media/Texture.h"
#include "zoetra_engine.h"

namespace zoetra {

class RenderDevice;

// Shared by every renderer; texture() holds the lock for the whole call. Holds at most 33
// textures: it is emptied when a new one arrives while it holds more than 32.
class SolidTextures {
 public:
  static constexpr size_t capacity = 32;

  static SolidTextures& shared();

  // A 1×1 texture of the layer's colour (red, green, blue; alpha is the layer's opacity's business
  // and not used). None only when memory runs out.
  std::optional<Texture> texture(const ZtLayer& layer, const RenderDevice& device);

  // For tests.
  size_t count() const;
  void clear();

 private:
  mutable std::mutex lock_;
  std::map<std::array<uint8_t, 3>, Texture> cache_;
};

}  // namespace zoetra
