// Effect kernels: the filter, sharpen and mask passes over linear float sheets.
#pragma once

#include "Media/Texture.h"
#include "Render/EffectBlocks.h"

namespace zoetra {

class RowBandPool;

// Side of the look tables' cube, and the size of their PNG strips (blue slices side by side).
inline constexpr int lookTableSide = 33;
inline constexpr int lookTableWidth = lookTableSide * lookTableSide;

// Each pass reads rgbaFloat sheets and writes `out`, a rgbaFloat sheet of the same size (never one
// of its inputs), every pixel of it. Inputs of another format or size: `out` receives the image
// unchanged. Results keep colour within [0, α].

// One filter of any kind but blur and sharpen. `table` is a lookTableWidth × lookTableSide rgba8Raw
// look table for kinds 9 to 17; anything else there (the image itself, when the table is missing)
// leaves the colours as they are.
void filterPass(const FilterBlock& block, const Texture& image, const Texture& table, const Texture& out,
                RowBandPool* pool);

// image + amount · (image − blurred).
void sharpenPass(const FilterBlock& block, const Texture& image, const Texture& blurred, const Texture& out,
                 RowBandPool* pool);

// The image where `coverage` (r8Coverage, stretched over the sheet) is set, cleared where it is not;
// the other way round when params[0] is 1.
void maskPass(const FilterBlock& block, const Texture& image, const Texture& coverage, const Texture& out,
              RowBandPool* pool);

}  // namespace zoetra
