// BlendFormulasSimd: the blend formulas of every mode but normal and dissolve over whole vectors of
// pixels, for RowKernels' SIMD table.
#pragma once

#include <cstdint>

namespace zoetra {

// A formula mode's row (see RowKernels::blendFormula).
using BlendFormulaRow = void (*)(uint32_t mode, float* destination, const float* source, int count);

// The version for the instruction set Highway chose; call after the choice is made.
BlendFormulaRow chosenBlendFormulaRow();

}  // namespace zoetra
