// Snap targets, snapping and edit points.
#include "App/Edits/EditPoints.h"

#include <algorithm>

#include "App/Edits/ClipEdits.h"

namespace zoetra {

// Gathers clip boundaries from a snapshot as plain times and answers queries over such lists. The
// two gatherers order their results differently because the lookups need different things.
// snapTime settles ties by position, so the list from snapTargets stays in gathering order and
// must not be sorted on the way. adjacentEditPoint searches by halves, so it needs the ascending
// list that editPoints returns.
std::vector<std::int64_t> snapTargets(const ProjectSnapshot* snapshot, std::int64_t playhead,
                                      const std::optional<QString>& excluding) {
  std::vector<std::int64_t> targets = {0, playhead, snapshot ? snapshot->output.rangeStart : 0,
                                       snapshot ? snapshot->output.rangeEnd : 0};
  if (!snapshot) return targets;
  for (const ProjectSnapshot::Track& track : snapshot->tracks) {
    for (const ProjectSnapshot::Clip& clip : track.clips) {
      if (excluding && clip.id == *excluding) continue;
      targets.push_back(clip.start);
      targets.push_back(clipEnd(clip));
    }
  }
  return targets;
}

std::optional<std::int64_t> snapTime(std::int64_t time, const std::vector<std::int64_t>& targets,
                                     std::int64_t tolerance) {
  // Distances in 128 bits: two far-apart 64-bit times differ by more than 64 bits hold.
  const auto distance = [time](std::int64_t target) {
    const __int128 d = static_cast<__int128>(target) - time;
    return d < 0 ? -d : d;
  };
  std::optional<std::int64_t> best;
  for (std::int64_t target : targets) {
    // Strictly nearer is required to replace the best so far, so with time 100 and targets 90 then
    // 110 the answer stays 90.
    if (!best || distance(target) < distance(*best)) best = target;
  }
  // A target exactly `tolerance` away still snaps; an empty list leaves `best` unset and gives
  // none.
  if (!best || distance(*best) > tolerance) return std::nullopt;
  return best;
}

std::vector<std::int64_t> editPoints(const ProjectSnapshot* snapshot) {
  std::vector<std::int64_t> points = {0};
  if (snapshot) {
    for (const ProjectSnapshot::Track& track : snapshot->tracks) {
      for (const ProjectSnapshot::Clip& clip : track.clips) {
        points.push_back(clip.start);
        points.push_back(clipEnd(clip));
      }
    }
  }
  std::sort(points.begin(), points.end());
  // unique drops only neighbouring repeats, hence the sort first. Two clips that touch then share
  // one stop.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

std::optional<std::int64_t> adjacentEditPoint(const std::vector<std::int64_t>& points, std::int64_t playhead,
                                              bool next) {
  if (next) {
    // upper_bound passes over a point equal to the playhead: in {0, 100, 200} with the playhead at
    // 100 it finds 200.
    const auto after = std::upper_bound(points.begin(), points.end(), playhead);
    if (after == points.end()) return std::nullopt;
    return *after;
  }
  const auto notBefore = std::lower_bound(points.begin(), points.end(), playhead);
  // No point lies before the playhead, or the list is empty. Stepping back from begin would be
  // undefined.
  if (notBefore == points.begin()) return std::nullopt;
  return *std::prev(notBefore);
}

}  // namespace zoetra
