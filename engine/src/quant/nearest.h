// Nearest-colour search kernels over component-split Oklab lanes, chosen once for the processor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zt::quant {

// Eight 32-bit floats aligned for one vector load.
struct alignas(32) Lane8 {
  float v[8];
};

// Padding value of lanes beyond the last colour: far enough that it never wins a search.
inline constexpr float kFarLane = 1000000000.0f;

// Index of the lane with the smallest squared Oklab distance to (qL, qa, qb) over `vectors` groups
// of 8 lanes (L, a and b split into three arrays); the lowest index wins ties. vectors must be at
// least 1. All kernels compute the distance as dL*dL + da*da + db*db in 32-bit floats and so
// return the same index for the same input.
using NearestFn = uint32_t (*)(const Lane8* L, const Lane8* a, const Lane8* b, size_t vectors, float qL,
                               float qa, float qb);

// A plain loop, the reference for the others.
uint32_t nearestScalar(const Lane8* L, const Lane8* a, const Lane8* b, size_t vectors, float qL, float qa,
                       float qb);
// 8-lane vectors in the build's baseline instruction set.
uint32_t nearestVector(const Lane8* L, const Lane8* a, const Lane8* b, size_t vectors, float qL, float qa,
                       float qb);
// The same compiled for AVX2; null where the processor (or the build target) lacks it.
NearestFn nearestAvx2();

// The kernel picked for this processor at first use; thread-safe.
NearestFn nearestKernel();

}  // namespace zt::quant
