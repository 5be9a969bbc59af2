// The model writer: a whole model as a project document.
#pragma once

#include "core/err.h"
#include "core/growable.h"
#include "core/json_write.h"
#include "project/model.h"

namespace zt::project {

// Appends the document to out: every field of every record in declaration order, enumerations
// as tokens, optional values as null when absent. Indented for saving, compact for the copy
// made by an edit. Fails only with OutOfMemory when out cannot grow.
core::Status writeModel(const Model& model, core::json::Form form, core::ByteBuffer& out);

}  // namespace zt::project
