// The time base of recorded movies, screen and camera alike.
#pragma once

#include <cstdint>

namespace zoetra {

// Recordings are timed in 1/600 s, which every common frame rate divides.
inline constexpr std::int64_t recordingTimescale = 600;

}  // namespace zoetra
