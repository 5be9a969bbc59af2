// Where a track goes when it moves in the stacking order (index 0 is the bottom track).
#pragma once

#include <cstddef>
#include <optional>

namespace zoetra {

enum class TrackMove { up, down, top, bottom };

// The index a track at `index` of `count` tracks moves to; none when the move goes nowhere (the
// top track up or to the top, the bottom track down or to the bottom) or leaves the list.
std::optional<std::size_t> trackMoveTarget(std::size_t index, std::size_t count, TrackMove move);

}  // namespace zoetra
