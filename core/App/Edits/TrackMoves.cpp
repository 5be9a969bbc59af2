// Track move targets.
#include "App/Edits/TrackMoves.h"

namespace zoetra {

// Computes the target index per move and settles validity in one check at the end.
std::optional<std::size_t> trackMoveTarget(std::size_t index, std::size_t count, TrackMove move) {
  if (count == 0 || index >= count) return std::nullopt;
  std::size_t target = index;
  switch (move) {
    case TrackMove::up:
      target = index + 1;
      break;
    case TrackMove::down:
      if (index == 0) return std::nullopt;
      target = index - 1;
      break;
    case TrackMove::top:
      target = count - 1;
      break;
    case TrackMove::bottom:
      target = 0;
      break;
  }
  // With 3 tracks, up from index 2 gives 3 and top gives 2 again; both end here as none.
  if (target == index || target >= count) return std::nullopt;
  return target;
}

}  // namespace zoetra
