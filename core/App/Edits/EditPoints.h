// Times the timeline stops at: snap targets for dragged edges and the edit points the playhead
// jumps between. Plain functions over a snapshot, so tables can test them alone.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

// 0, the playhead, the output range's start and end (0 each without a snapshot), then the start
// and end of every clip but `excluding`, in clip order. Neither sorted nor made unique: `snap`
// lets the earliest of equal candidates win.
std::vector<std::int64_t> snapTargets(const ProjectSnapshot* snapshot, std::int64_t playhead,
                                      const std::optional<QString>& excluding);
// The nearest target within `tolerance` of `time` (the earliest on a tie); none without one.
std::optional<std::int64_t> snapTime(std::int64_t time, const std::vector<std::int64_t>& targets,
                                     std::int64_t tolerance);

// 0 and every clip's start and end, ascending and distinct.
std::vector<std::int64_t> editPoints(const ProjectSnapshot* snapshot);
// The first point after `playhead` (next) or the last before it; never the playhead itself.
std::optional<std::int64_t> adjacentEditPoint(const std::vector<std::int64_t>& points, std::int64_t playhead,
                                              bool next);

}  // namespace zoetra
