// Transition operations: transition.add, transition.set and transition.remove, with the duration limit.
#include "project/edit_records.h"
#include "project/list_edit.h"
#include "project/merge.h"
#include "project/ops.h"
#include "project/timeline.h"

namespace zt::project::ops {

namespace {

using base::Status;

// project.ops.transitionIndex: the first transition with the id named by "id".
Status transitionIndex(const OpContext& c, size_t& out) {
  std::string_view id;
  ZT_TRY(str(c, "id", id));
  const List<Transition>& transitions = c.model.transitions;
  for (size_t i = 0; i < transitions.size; ++i) {
    if (transitions[i].id.view() != id) continue;
    out = i;
    return {};
  }
  return refuse(c.detail, "id", "No transition ", id);
}

// project.ops.clampTransition: the transition must join two clips of an unlocked track at a cut
// and have a duration; a duration longer than the cut's spare media allows is shortened without
// a word (the caller reads the project back to learn it).
Status clampTransition(const OpContext& c, Transition& transition) {
  std::optional<size_t> track = Model::findTrack(c.model.tracks, transition.track);
  if (!track) return refuse(c.detail, "transition.track", "No track ", transition.track);
  ZT_TRY(unlocked(c, *track));
  const List<Clip>& clips = c.model.tracks[*track].clips;
  std::optional<eval::ClipPair> pair = eval::adjacentPair(clips, transition);
  if (!pair) return refuse(c.detail, "transition", "A transition needs two clips that meet at a cut");
  if (transition.duration < 1)
    return refuse(c.detail, "transition.duration", "A transition needs a duration");
  Time limit = eval::maxDuration(c.model, clips[pair->left], clips[pair->right]);
  if (limit <= 0)
    return refuse(c.detail, "transition.duration",
                  "There is no spare media beyond this cut for a transition; trim the clips first");
  if (transition.duration > limit) transition.duration = limit;
  return {};
}

}  // namespace

Status transitionAdd(const OpContext& c) {
  Transition transition;
  ZT_TRY(recordArg(c, "transition.add", "transition", transition));
  for (const Transition& other : c.model.transitions)
    if (other.id == transition.id)
      return refuse(c.detail, "transition.id", "A transition with id ", transition.id, " already exists");
  // One transition per pair of clips, whatever track either names.
  for (const Transition& other : c.model.transitions)
    if (other.left == transition.left && other.right == transition.right)
      return refuse(c.detail, "transition", "That cut already has a transition");
  ZT_TRY(clampTransition(c, transition));
  return appended(c.arena, c.model.transitions, transition, c.model.transitions);
}

Status transitionSet(const OpContext& c) {
  size_t position = 0;
  ZT_TRY(transitionIndex(c, position));
  // Checked and limited again even when nothing changes, so setting a transition to itself
  // shortens it to what its trimmed clips still offer. A cut another transition already uses is
  // not refused here.
  Transition changed = c.model.transitions[position];
  ZT_TRY(mergeTransition(c, changed));
  ZT_TRY(clampTransition(c, changed));
  c.model.transitions[position] = changed;
  return {};
}

Status transitionRemove(const OpContext& c) {
  // No lock test: a transition on a locked track can be removed.
  size_t position = 0;
  ZT_TRY(transitionIndex(c, position));
  return removed(c.arena, c.model.transitions, position, c.model.transitions);
}

}  // namespace zt::project::ops
