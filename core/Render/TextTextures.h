// TextTextures: the process's cache of rendered caption textures, least recently used out first.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "Engine/ProjectSnapshot.h"
#include "Media/Texture.h"
#include "zoetra_engine.h"

namespace zoetra {

class RenderDevice;

// Shared by the preview and every export and thumbnail renderer. texture() holds the lock for the
// whole call, rendering included, so caption rendering is serialised process-wide; textures handed
// out are never written again.
class TextTextures {
 public:
  static constexpr size_t capacity = 160;

  // Only what changes pixels tells entries apart: the caption without its preset and measured
  // size, the scale in twentieths, the characters shown (or −1) and the animation step in
  // hundred-twentieths (or −1).
  struct Key {
    snapshot::Text text;
    int64_t scale = 0;
    int64_t revealed = -1;
    int64_t progress = -1;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept;
  };

  static TextTextures& shared();

  // The caption layer's texture (layer kind caption, its clip holding a text), drawn at its
  // on-canvas scale; none for any other layer or when nothing can be drawn.
  std::optional<Texture> texture(const ZtLayer& layer, const ProjectSnapshot& snapshot,
                                 const RenderDevice& device);
  // The caption at `scale` pixels per point with `reveal` (0 to 1) applied.
  std::optional<Texture> texture(const snapshot::Text& text, double scale, double reveal,
                                 const RenderDevice& device);

  // The on-canvas width of the caption's box over its width in points.
  static double displayScale(const ZtLayer& layer, const snapshot::Text& text);

  // For tests: entries held, and whether a key is held.
  size_t count() const;
  bool contains(const Key& key) const;
  // For tests: the key a text, scale and reveal make.
  static Key key(const snapshot::Text& text, double scale, double reveal);
  // For tests: empties the cache.
  void clear();

 private:
  struct Entry {
    Texture texture;
    uint64_t stamp = 0;
  };

  mutable std::mutex lock_;
  std::unordered_map<Key, Entry, KeyHash> cache_;
  uint64_t clock_ = 0;
};

}  // namespace zoetra
