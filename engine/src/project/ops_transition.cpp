// Transition operations: transition.add, transition.set and transition.remove.
#include "project/ops.h"

namespace zt::project::ops {

// Not performed yet: each answers as an unknown edit does, so no caller mistakes it for success.

core::Status transitionAdd(const OpContext& c) { return unknownEdit(c.detail, "transition.add"); }
core::Status transitionSet(const OpContext& c) { return unknownEdit(c.detail, "transition.set"); }
core::Status transitionRemove(const OpContext& c) { return unknownEdit(c.detail, "transition.remove"); }

}  // namespace zt::project::ops
