// The track list's operations: track.add, track.set, track.move and track.remove.
#include "project/list_edit.h"
#include "project/merge.h"
#include "project/ops.h"

namespace zt::project::ops {

// None of these test the locked flag: a locked track can be renamed, hidden, unlocked, moved and
// removed. The lock guards only a track's clips and the transitions between them.

base::Status trackAdd(const OpContext& c) {
  std::string_view id;
  ZT_TRY(str(c, "id", id));
  if (Model::findTrack(c.model.tracks, id))
    return refuse(c.detail, "id", "A track with id ", id, " already exists");
  Track track;
  track.id = Str(id);
  // A name that is absent, empty or not a string is no error: the track is numbered instead.
  const base::json::Value* name = c.edit.find("name");
  if (name != nullptr && name->kind == base::json::Kind::String && !name->text.empty())
    track.name = name->text;
  else
    ZT_TRY(numberedTrackName(c.arena, c.model.tracks.size + 1, track.name));
  size_t position = 0;
  ZT_TRY(optIndex(c, c.model.tracks.size, position));
  return inserted(c.arena, c.model.tracks, position, track, c.model.tracks);
}

base::Status trackSet(const OpContext& c) {
  size_t position = 0;
  ZT_TRY(trackIndex(c, "id", position));
  return mergeTrack(c, c.model.tracks[position]);
}

base::Status trackMove(const OpContext& c) {
  size_t position = 0;
  ZT_TRY(trackIndex(c, "id", position));
  Track track = c.model.tracks[position];
  List<Track> rest;
  ZT_TRY(removed(c.arena, c.model.tracks, position, rest));
  // Positions count in the list without the moved track, so its own position keeps the order.
  size_t target = 0;
  ZT_TRY(optIndex(c, rest.size, target));
  return inserted(c.arena, rest, target, track, c.model.tracks);
}

base::Status trackRemove(const OpContext& c) {
  size_t position = 0;
  ZT_TRY(trackIndex(c, "id", position));
  // The track's clips go with it; transitions on it are pruned after the edit.
  return removed(c.arena, c.model.tracks, position, c.model.tracks);
}

}  // namespace zt::project::ops
