// A palette ready for encoding: the GIF colour table, its search structure, the nearest-colour
// cache of colour cells, the lossy neighbour lists and the optional transparent slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/color.h"
#include "quant/remap.h"

namespace zt::quant {

class PaletteSet {
 public:
  static constexpr size_t kCacheCells = 357911;  // one per colour cell key (71 levels a channel)
  static constexpr uint16_t kEmptyCell = 0xFFFF;
  static constexpr size_t kMaxNeighbours = 12;

  // palette: 1 to 256 colours (at most 255 when reserveTransparent). With reserveTransparent an
  // extra (0, 0, 0) entry is appended to the table as the transparent index. lossy (0 to 200)
  // above 0 builds the neighbour lists. Throws std::bad_alloc.
  PaletteSet(const std::vector<base::Rgb8>& palette, bool reserveTransparent, uint32_t lossy);
  PaletteSet(const PaletteSet&) = delete;
  PaletteSet& operator=(const PaletteSet&) = delete;

  // Identity of this set for the whole process: never shared with another set and never reused
  // after this one is freed, unlike its address. Frame-to-frame reuse of indices compares these.
  uint64_t serial() const { return serial_; }

  // The colour table: the palette's colours, then the transparent entry when reserved.
  const std::vector<base::Rgb8>& table() const { return table_; }
  // The palette's real colours (the table without the transparent entry).
  size_t colourCount() const { return remap_.size(); }
  // Searches the real colours only: the transparent entry is never a search result.
  const RemapPalette& remap() const { return remap_; }
  std::optional<uint8_t> transparentIndex() const { return transparent_; }

  // Nearest palette index per colour cell, kEmptyCell until first looked up. Filled lazily by
  // remapping, so a set is not thread-safe while frames are being remapped with it; it is read-only
  // (and shareable across threads) otherwise.
  uint16_t* nearestCache() { return cache_.get(); }

  bool hasNeighbours() const { return !neighbours_.empty(); }
  // Up to 12 other real palette indices within the lossy radius of table entry i, nearest first.
  // Never the transparent index (a near-black pixel must not become a hole); empty for it.
  std::span<const uint8_t> neighbours(size_t i) const {
    if (neighbours_.empty()) return {};
    return {neighbours_[i].index, neighbours_[i].count};
  }

 private:
  struct Neighbours {
    uint8_t index[kMaxNeighbours];
    uint8_t count;
  };
  void buildNeighbours(uint32_t lossy);

  uint64_t serial_;
  std::vector<base::Rgb8> table_;
  RemapPalette remap_;
  std::unique_ptr<uint16_t[]> cache_;
  std::vector<Neighbours> neighbours_;
  std::optional<uint8_t> transparent_;
};

// The lossy matching radius in Oklab: lossy / 100 x 0.04.
float lossyRadius(uint32_t lossy);

}  // namespace zt::quant
