// The arithmetic of trimming a clip's edge, over snapshot values so tables can test it alone.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

// The shortest timeline length a trim leaves: one frame at 30 fps.
inline constexpr std::int64_t kShortestTrim = 23'520'000;

// The "clip.set" fields (without "op" and "id") that move the clip's leading or trailing edge to
// the timeline time `to`. `videoDuration` is the loaded video's length when the clip shows one; it
// bounds the source edge that moves. Without it (images, GIFs, media not loaded) the source is
// unbounded above. Integer arithmetic throughout, divisions truncating toward zero; products are
// worked in 128 bits and saturated so no stored clip can overflow them.
nlohmann::json trimFields(const ProjectSnapshot::Clip& clip, bool leading, std::int64_t to,
                          std::optional<std::int64_t> videoDuration);

}  // namespace zoetra
