// Wu's greedy orthogonal bipartition quantiser on the 5-bit histogram's sRGB sums.
#pragma once

#include <cstddef>
#include <vector>

#include "base/color.h"
#include "quant/histogram.h"

namespace zt::quant {

// At most limit colours (at least one: (0, 0, 0) when the histogram holds no pixel). Cleared bins
// (count 0) are ignored, which is how protected colours are kept out. Throws std::bad_alloc.
std::vector<base::Rgb8> wuQuantize(const Histogram& hist, size_t limit);

}  // namespace zt::quant
