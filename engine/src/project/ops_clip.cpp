// Clip operations: clip.add, clip.set, clip.move, clip.split, clip.duplicate and the deletions.
#include "project/ops.h"

namespace zt::project::ops {

// Not performed yet: each answers as an unknown edit does, so no caller mistakes it for success.

core::Status clipAdd(const OpContext& c) { return unknownEdit(c.detail, "clip.add"); }
core::Status clipSet(const OpContext& c) { return unknownEdit(c.detail, "clip.set"); }
core::Status clipMove(const OpContext& c) { return unknownEdit(c.detail, "clip.move"); }
core::Status clipSplit(const OpContext& c) { return unknownEdit(c.detail, "clip.split"); }
core::Status clipDuplicate(const OpContext& c) { return unknownEdit(c.detail, "clip.duplicate"); }
core::Status clipDelete(const OpContext& c) { return unknownEdit(c.detail, "clip.delete"); }
core::Status clipRippleDelete(const OpContext& c) { return unknownEdit(c.detail, "clip.ripple_delete"); }

}  // namespace zt::project::ops
