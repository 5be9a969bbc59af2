// Light states: which light animations of a clip are sweeping at a time, how far and how strongly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "project/model.h"
#include "zoetra_engine.h"

namespace zt::project::lights {

// Highest repetition number a loop light reports.
inline constexpr uint32_t kMaxCycle = 1'000'000'000;

// The eight-step pseudo-random value (0 … 1) of a flickering light at progress within a cycle:
// the same for the same moment, different from cycle to cycle.
float flickerValue(float progress, uint32_t cycle);

// Writes the first capacity active lights of the clip at project time t, in animation order, and
// returns how many are active in all. Allocates nothing.
size_t clipLights(const Clip& clip, Time t, ZtLight* out, size_t capacity);

}  // namespace zt::project::lights
