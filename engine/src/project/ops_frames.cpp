// Frame edit operations: frames.set and frames.clear.
#include "project/ops.h"

namespace zt::project::ops {

// Not performed yet: each answers as an unknown edit does, so no caller mistakes it for success.

core::Status framesSet(const OpContext& c) { return unknownEdit(c.detail, "frames.set"); }
core::Status framesClear(const OpContext& c) { return unknownEdit(c.detail, "frames.clear"); }

}  // namespace zt::project::ops
