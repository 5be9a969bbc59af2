// Field merges: the keys an edit names are read as their fields' types and stored into one record.
#pragma once

#include "project/model.h"
#include "project/ops.h"

namespace zt::project::ops {

// Each merge walks its record's keys in field order; a key the edit holds is read by the rules of
// records inside edits and stored at once, a key it leaves out keeps its field, and keys the
// record does not have are ignored. The first key whose value cannot be read refuses the edit:
// path section, message section + "." + key + " has the wrong type". Strings are copied into
// the working copy's arena. OutOfMemory comes back with an empty detail.

// Section "canvas".
base::Status mergeCanvas(const OpContext& c, Canvas& canvas);
// Section "output".
base::Status mergeOutput(const OpContext& c, Output& output);
// Section "asset"; "id" is stored too, so it must equal the id the asset was found by.
base::Status mergeAsset(const OpContext& c, Asset& asset);
// Section "track": name, hidden and locked are stored; id and clips (each element a whole clip)
// are only type-tested, so the track keeps both.
base::Status mergeTrack(const OpContext& c, Track& track);
// Section "clip": every field but id, which only names the clip. Sub-records and lists are read
// whole; nothing inside them is merged with the current value.
base::Status mergeClip(const OpContext& c, Clip& clip);
// Section "transition": every field but id, which only names the transition.
base::Status mergeTransition(const OpContext& c, Transition& transition);
// Section "frame": drop, delay_cs (null removes it) and hold_cs are stored; time is only
// type-tested.
base::Status mergeFrameOverride(const OpContext& c, FrameOverride& frame);

}  // namespace zt::project::ops
