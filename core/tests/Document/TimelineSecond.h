// A second in the timeline's units, for the document tests' tables of times.
#pragma once

#include <cstdint>

#include "Engine/EngineError.h"

namespace zoetra::testing {

inline constexpr std::int64_t kSecond = Flicks::perSecond;

}  // namespace zoetra::testing
