// What the sticker and drop tests share: the project they start from and the wait for the tracks
// that each added sticker or dropped file makes, each a task of its own.
#pragma once

#include <cstddef>
#include <vector>

#include "EditTestKit.h"

namespace zoetra::testing {

// "t1" with a clip "c1" of 4 s, and an empty "t2".
inline const std::vector<TrackRow> kTwoTracks = {{"t1", {{"c1", 0, 4}}}, {"t2", {}}};

// Waits until the project holds `count` tracks.
inline void waitForTracks(const EditDocument& f, std::size_t count) {
  waitUntil([&] { return f.model->snapshot()->tracks.size() >= count; });
}

}  // namespace zoetra::testing
