// Readers of the records and values that edits carry, by the strict rules of records inside edits.
#pragma once

#include <string_view>

#include "base/arena.h"
#include "base/err.h"
#include "base/json_value.h"
#include "project/model.h"
#include "project/model_read.h"
#include "project/ops.h"

namespace zt::project::ops {

// One value of the parsed edit as a model field or record of type T (any type readField takes).
// Records refuse members that are not their fields, take defaults for absent ones and need their
// required fields; a fixed array of the wrong length is LengthMismatch; integer-valued floats
// name no enumeration member. Everything produced is allocated in arena, nothing refers back
// into the edit. Errors are reading errors by name; callers turn them into their own refusals.
template <typename T>
base::Status readEditValue(base::Arena& arena, const base::json::Value& value, T& out) {
  return readField(ReadContext{arena, ReadMode::Edit}, value, out);
}

// The whole record an adding operation carries in member key ("asset" of asset.add, "clip" of
// clip.add, "transition" of transition.add). Absent: path key, op + " needs \"" + key + "\"".
// Unreadable for any reason but memory: path key, key + " is malformed", without saying which
// member was at fault.
base::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Asset& out);
base::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Clip& out);
base::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Transition& out);

}  // namespace zt::project::ops
