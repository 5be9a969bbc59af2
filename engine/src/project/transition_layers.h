// Transitions as layers: which transitions of a track run at a time and what they draw.
#pragma once

#include <array>
#include <cstddef>

#include "project/eval.h"
#include "project/model.h"
#include "project/timeline.h"

namespace zt::project::eval {

// More simultaneous transitions on one track are ignored: the table is fixed so that evaluation
// never allocates.
inline constexpr size_t kMaxActiveTransitions = 8;

struct ActiveTransition {
  const Transition* transition = nullptr;
  ClipPair pair;
  float progress = 0;  // raw, 0 … 1 through the transition's window
};

struct ActiveTransitions {
  std::array<ActiveTransition, kMaxActiveTransitions> items;
  size_t size = 0;

  // The first collected transition that names the clip at this position of the track, or null.
  const ActiveTransition* naming(size_t clipIndex) const;
};

// The transitions of the track (in the project's order) whose window, centred on their cut and as
// long as their clips' spare media allows, contains t.
ActiveTransitions activeTransitions(const Model& model, size_t trackIndex, Time t);

// The layers a running transition draws in place of its two clips.
void transitionLayers(const Model& model, size_t trackIndex, const ActiveTransition& active, Time t,
                      LayerSink& sink);

// The colour of a dip: "#RRGGBB" (opaque) or "#RRGGBBAA", each byte / 255; opaque black for any
// other text.
std::array<float, 4> dipColor(Str text);

}  // namespace zt::project::eval
