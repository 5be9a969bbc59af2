// Palette set construction: table, search lanes, an empty cell cache and the lossy neighbours.
#include "quant/palette_set.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace zt::quant {

namespace {
std::atomic<uint64_t> g_nextSerial{1};
}

float lossyRadius(uint32_t lossy) { return static_cast<float>(lossy) / 100.0f * 0.04f; }

PaletteSet::PaletteSet(const std::vector<base::Rgb8>& palette, bool reserveTransparent, uint32_t lossy)
    : serial_(g_nextSerial.fetch_add(1, std::memory_order_relaxed)) {
  assert(!palette.empty() && palette.size() + reserveTransparent <= 256 && "palette size out of range");
  table_ = palette;
  if (reserveTransparent) {
    transparent_ = static_cast<uint8_t>(palette.size());
    table_.push_back({0, 0, 0});
  }
  remap_.assign(palette);
  cache_ = std::make_unique_for_overwrite<uint16_t[]>(kCacheCells);
  std::fill_n(cache_.get(), kCacheCells, kEmptyCell);
  if (lossy > 0) buildNeighbours(lossy);
}

void PaletteSet::buildNeighbours(uint32_t lossy) {
  const float r = lossyRadius(lossy);
  const float limit = r * r;
  const size_t n = remap_.size();
  neighbours_.assign(table_.size(), Neighbours{{}, 0});
  struct Candidate {
    float d;
    uint8_t index;
  };
  std::vector<Candidate> near;
  near.reserve(n);
  // Only real colours are candidates and only real colours get lists: the transparent entry's
  // (0, 0, 0) would otherwise sit next to every dark colour and punch holes into dark areas.
  for (size_t i = 0; i < n; ++i) {
    near.clear();
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      float d = distance2(remap_.lab(i), remap_.lab(j));
      if (d <= limit) near.push_back({d, static_cast<uint8_t>(j)});
    }
    std::sort(near.begin(), near.end(), [](const Candidate& x, const Candidate& y) { return x.d < y.d; });
    Neighbours& list = neighbours_[i];
    list.count = static_cast<uint8_t>(std::min(near.size(), kMaxNeighbours));
    for (size_t k = 0; k < list.count; ++k) list.index[k] = near[k].index;
  }
}

}  // namespace zt::quant
