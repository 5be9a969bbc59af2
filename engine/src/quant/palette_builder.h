// Palette building from a histogram: protected heavy colours, the chosen quantiser and the optional
// k-means refinement in Oklab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/color.h"
#include "quant/histogram.h"
#include "quant/median_cut.h"
#include "quant/task_runner.h"

namespace zt::quant {

enum class Quantizer : uint32_t { MedianCut = 0, Wu = 1 };

struct BuildOptions {
  Quantizer quantizer = Quantizer::Wu;
  bool enhanced = false;
};

// At most limit (>= 1) colours for the bins of hist (collectBins(hist)). When there are no more
// bins than limit the palette is the bins' mean colours in key order ((0, 0, 0) when there is none).
// Otherwise heavy bins (each at least 1 % of all pixels, at most limit / 4 of them) are kept
// exactly, heaviest first, and cleared from hist; the quantiser fills the rest, and the refinement
// may move the quantiser's colours (never the protected ones). The runner serves the refinement.
// Throws std::bad_alloc.
std::vector<base::Rgb8> buildPalette(Histogram& hist, const std::vector<BinRecord>& bins, size_t limit,
                                     const BuildOptions& options, const TaskRunner& runner);

// The k-means refinement on its own: palette entries [0, protectedCount) stay put. At most 8
// passes; bins are assigned to their nearest centroid in chunks of 2048 on the runner.
void refinePalette(std::vector<base::Rgb8>& palette, size_t protectedCount,
                   const std::vector<BinRecord>& bins, const TaskRunner& runner);

}  // namespace zt::quant
