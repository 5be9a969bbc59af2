// The search structure of a palette: its colours, their Oklab values and 8-lane split copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/color.h"
#include "quant/nearest.h"

namespace zt::quant {

// Immutable after assign(); nearest() may then be called from any number of threads.
class RemapPalette {
 public:
  // The palette's colours with their Oklab values (given, so refinement can search centroids that
  // are not exactly an sRGB colour). Throws std::bad_alloc.
  void assign(const base::Rgb8* colours, const base::Oklab* labs, size_t n);
  // The colours with Oklab values computed from them. Throws std::bad_alloc.
  void assign(const std::vector<base::Rgb8>& colours);

  size_t size() const { return colours_.size(); }
  const base::Rgb8& colour(size_t i) const { return colours_[i]; }
  const base::Oklab& lab(size_t i) const { return labs_[i]; }
  const std::vector<base::Rgb8>& colours() const { return colours_; }

  // Index of the colour nearest to q (squared Euclidean distance in Oklab, lowest index on ties);
  // 0 for an empty palette.
  uint32_t nearest(base::Oklab q) const {
    if (colours_.empty()) return 0;
    return kernel_(L_.data(), a_.data(), b_.data(), L_.size(), q.L, q.a, q.b);
  }
  // The same with a chosen kernel (tests compare kernels).
  uint32_t nearestWith(NearestFn kernel, base::Oklab q) const {
    if (colours_.empty()) return 0;
    return kernel(L_.data(), a_.data(), b_.data(), L_.size(), q.L, q.a, q.b);
  }

 private:
  std::vector<base::Rgb8> colours_;
  std::vector<base::Oklab> labs_;
  std::vector<Lane8> L_, a_, b_;  // ceil(n / 8) vectors each, padded with kFarLane
  NearestFn kernel_ = nearestKernel();
};

// Squared Euclidean distance in Oklab, in 32-bit floats like the search kernels.
inline float distance2(const base::Oklab& x, const base::Oklab& y) {
  float dL = x.L - y.L;
  float da = x.a - y.a;
  float db = x.b - y.b;
  return dL * dL + da * da + db * db;
}

}  // namespace zt::quant
