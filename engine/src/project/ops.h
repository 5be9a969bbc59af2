// Edit operations: the dispatcher over operation names and the shape every operation shares.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/arena.h"
#include "core/err.h"
#include "core/json_value.h"
#include "project/model.h"

namespace zt::project::ops {

// What one operation works with. Everything it allocates goes into arena, the working copy's
// arena, which also holds the parsed edit: strings taken from edit may be stored in the model
// without copying. The model is the private working copy of one transaction, so an operation may
// leave it half changed when it fails; the transaction throws the copy away.
struct OpContext {
  core::Arena& arena;
  Model& model;
  const core::json::Value& edit;  // an object: "op" and the operation's arguments
  core::ErrorDetail& detail;
  unsigned depth = 0;  // batches around this edit; 0 for the edit the caller handed over
};

// Success, or Invalid with detail filled, or OutOfMemory with an empty detail.
using Operation = core::Status (*)(const OpContext&);

// A batch may hold batches, each applied recursively. At most this many batches may enclose one
// another (the outermost counts); a deeper batch is refused, so no edit can drive the recursion
// towards the end of the stack.
inline constexpr unsigned kMaxBatchDepth = 64;

// Applies one parsed edit value to the working model: checks the envelope, then runs the
// operation named by "op". depth counts the batches around value.
core::Status applyValue(core::Arena& arena, Model& model, const core::json::Value& value, core::ErrorDetail& detail,
                        unsigned depth = 0);

// ---- The operations, one per "op" name (dispatch order). ----

core::Status batch(const OpContext& c);
core::Status canvasSet(const OpContext& c);
core::Status outputSet(const OpContext& c);
core::Status assetAdd(const OpContext& c);
core::Status assetSet(const OpContext& c);
core::Status trackAdd(const OpContext& c);
core::Status trackSet(const OpContext& c);
core::Status trackMove(const OpContext& c);
core::Status trackRemove(const OpContext& c);
core::Status clipAdd(const OpContext& c);
core::Status clipSet(const OpContext& c);
core::Status clipMove(const OpContext& c);
core::Status clipSplit(const OpContext& c);
core::Status clipDuplicate(const OpContext& c);
core::Status clipDelete(const OpContext& c);
core::Status clipRippleDelete(const OpContext& c);
core::Status transitionAdd(const OpContext& c);
core::Status transitionSet(const OpContext& c);
core::Status transitionRemove(const OpContext& c);
core::Status framesSet(const OpContext& c);
core::Status framesClear(const OpContext& c);

// ---- Refusals and the arguments every operation reads the same way. ----

// Path and message of a refusal: fixed texts and values joined; returns Invalid.
using core::refuse;

// True when a failed read ran out of memory: the detail is emptied and the caller passes the
// status on as it is, since no reading error of the edit is at fault.
bool outOfMemory(core::ErrorDetail& detail, core::Status read);

// A required string argument, as bytes of the parsed edit (not copied). Absent: "The edit needs
// \"key\""; not a JSON string: "\"key\" must be a string"; both with path key. Empty is fine.
core::Status str(const OpContext& c, std::string_view key, std::string_view& out);

// A required integer argument (project.ops.int), written as a plain JSON integer that fits in 64
// bits; 5.0, 5e3, "5", null and wider numbers are refused. Absent: "The edit needs \"key\"";
// otherwise "\"key\" must be an integer"; both with path key.
core::Status integer(const OpContext& c, std::string_view key, int64_t& out);

// The position of the track named by the string argument key: str(), then "No track " + id.
core::Status trackIndex(const OpContext& c, std::string_view key, size_t& out);

// The optional argument "index", 0 to bound; absent gives bound. Only a JSON integer is taken
// ("\"index\" must be an integer"); outside the range is "Track position N is out of range".
core::Status optIndex(const OpContext& c, size_t bound, size_t& out);

// Succeeds when the track at position may have its clips or transitions changed; otherwise
// path "track", its name (its id when the name is empty) + " is locked".
core::Status unlocked(const OpContext& c, size_t position);

}  // namespace zt::project::ops
