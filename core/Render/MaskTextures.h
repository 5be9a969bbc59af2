// MaskTextures: a clip mask's coverage at canvas size, drawn once per distinct mask and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Media/Texture.h"

namespace zoetra {

class RowBandPool;

// Shared by every compositor of the process; each call holds the instance's lock throughout,
// drawing included. Textures handed out are never written again.
class MaskTextures {
 public:
  // The number of entries the cache holds before a new one empties it.
  static constexpr size_t capacity = 16;

  static MaskTextures& shared();

  // The mask's coverage as a width × height r8Coverage texture, row 0 at the top: 255 inside, 0
  // outside. `invert` is not applied here (the mask pass does), yet it is part of the key. None
  // for a size that is not positive or above Texture::maxSide, or when memory runs out. `pool`
  // (may be null) runs the feather blur.
  std::optional<Texture> texture(const ProjectSnapshot::Mask& mask, int width, int height,
                                 RowBandPool* pool = nullptr);

  // The mask's coverage bytes, width × height, rows packed. Points with fewer than two numbers
  // or a number that is not finite are dropped; a rect that is not four finite numbers is empty.
  static std::optional<std::vector<uint8_t>> coverage(const ProjectSnapshot::Mask& mask, int width,
                                                      int height, RowBandPool* pool);

  size_t cachedCount() const;

 private:
  struct Key {
    ProjectSnapshot::Mask mask;
    int width;
    int height;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept;
  };

  mutable std::mutex lock_;
  std::unordered_map<Key, Texture, KeyHash> cache_;
};

}  // namespace zoetra
