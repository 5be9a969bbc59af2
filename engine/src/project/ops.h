// Edit operations: the dispatcher over operation names and the shape every operation shares.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/err.h"
#include "base/json_value.h"
#include "project/model.h"

namespace zt::project::ops {

// What one operation works with. Everything it allocates goes into arena, the working copy's
// arena, which also holds the parsed edit: strings taken from edit may be stored in the model
// without copying. The model is the private working copy of one transaction, so an operation may
// leave it half changed when it fails; the transaction throws the copy away.
struct OpContext {
  base::Arena& arena;
  Model& model;
  const base::json::Value& edit;  // an object: "op" and the operation's arguments
  base::ErrorDetail& detail;
  unsigned depth = 0;  // batches around this edit; 0 for the edit the caller handed over
};

// Success, or Invalid with detail filled, or OutOfMemory with an empty detail.
using Operation = base::Status (*)(const OpContext&);

// A batch may hold batches, each applied recursively. At most this many batches may enclose one
// another (the outermost counts); a deeper batch is refused, so no edit can drive the recursion
// towards the end of the stack.
inline constexpr unsigned kMaxBatchDepth = 64;

// Applies one parsed edit value to the working model: checks the envelope, then runs the
// operation named by "op". depth counts the batches around value.
base::Status applyValue(base::Arena& arena, Model& model, const base::json::Value& value,
                        base::ErrorDetail& detail, unsigned depth = 0);

// ---- The operations, one per "op" name (dispatch order). ----

base::Status batch(const OpContext& c);
base::Status canvasSet(const OpContext& c);
base::Status outputSet(const OpContext& c);
base::Status assetAdd(const OpContext& c);
base::Status assetSet(const OpContext& c);
base::Status trackAdd(const OpContext& c);
base::Status trackSet(const OpContext& c);
base::Status trackMove(const OpContext& c);
base::Status trackRemove(const OpContext& c);
base::Status clipAdd(const OpContext& c);
base::Status clipSet(const OpContext& c);
base::Status clipMove(const OpContext& c);
base::Status clipSplit(const OpContext& c);
base::Status clipDuplicate(const OpContext& c);
base::Status clipDelete(const OpContext& c);
base::Status clipRippleDelete(const OpContext& c);
base::Status transitionAdd(const OpContext& c);
base::Status transitionSet(const OpContext& c);
base::Status transitionRemove(const OpContext& c);
base::Status framesSet(const OpContext& c);
base::Status framesClear(const OpContext& c);

// ---- Refusals and the arguments every operation reads the same way. ----

// Path and message of a refusal: fixed texts and values joined; returns Invalid.
using base::refuse;

// True when a failed read ran out of memory: the detail is emptied and the caller passes the
// status on as it is, since no reading error of the edit is at fault.
bool outOfMemory(base::ErrorDetail& detail, base::Status read);

// A required string argument, as bytes of the parsed edit (not copied). Absent: "The edit needs
// \"key\""; not a JSON string: "\"key\" must be a string"; both with path key. Empty is fine.
base::Status str(const OpContext& c, std::string_view key, std::string_view& out);

// A required integer argument (project.ops.int), written as a plain JSON integer that fits in 64
// bits; 5.0, 5e3, "5", null and wider numbers are refused. Absent: "The edit needs \"key\"";
// otherwise "\"key\" must be an integer"; both with path key.
base::Status integer(const OpContext& c, std::string_view key, int64_t& out);

// The position of the track named by the string argument key: str(), then "No track " + id.
base::Status trackIndex(const OpContext& c, std::string_view key, size_t& out);

// The optional argument "index", 0 to bound; absent gives bound. Only a JSON integer is taken
// ("\"index\" must be an integer"); outside the range is "Track position N is out of range".
base::Status optIndex(const OpContext& c, size_t bound, size_t& out);

// Succeeds when the track at position may have its clips or transitions changed; otherwise
// path "track", its name (its id when the name is empty) + " is locked".
base::Status unlocked(const OpContext& c, size_t position);

}  // namespace zt::project::ops
