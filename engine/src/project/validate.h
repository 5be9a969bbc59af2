// Project validation: the rules every model held by a project handle has passed.
#pragma once

#include "base/err.h"
#include "project/model.h"

namespace zt::project::validate {

// Examines the whole model and stops at the first failing rule: Err::Invalid with that rule's
// fixed path and message in detail. Allocates nothing and changes nothing but detail.
base::Status check(const Model& model, base::ErrorDetail& detail);

}  // namespace zt::project::validate
