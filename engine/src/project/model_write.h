// The model writer: a whole model as a project document.
#pragma once

#include "base/err.h"
#include "base/growable.h"
#include "base/json_write.h"
#include "project/model.h"

namespace zt::project {

// Appends the document to out: every field of every record in declaration order, enumerations
// as tokens, optional values as null when absent. Indented for saving, compact for the copy
// made by an edit. Fails only with OutOfMemory when out cannot grow.
base::Status writeModel(const Model& model, base::json::Form form, base::ByteBuffer& out);

}  // namespace zt::project
