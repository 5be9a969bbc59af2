// zt_project_apply and zt_project_revision: one edit, all or nothing, on a private working copy.
#include <new>

#include "base/err.h"
#include "base/growable.h"
#include "base/json_parse.h"
#include "project/handle.h"
#include "project/model_read.h"
#include "project/model_write.h"
#include "project/ops.h"
#include "project/timeline.h"
#include "project/validate.h"

namespace zt::project {

namespace {

using base::Err;
using base::ErrorDetail;
using base::Status;

// The working copy: the current model written as compact text and read back into the new arena.
// Writing and reading are exact inverses, so the copy equals the model and shares no memory with
// it, with no copy code per record type.
Status copyModel(const Model& model, base::Arena& arena, Model& out) {
  base::ByteBuffer text;
  ZT_TRY(writeModel(model, base::json::Form::Compact, text));
  return fromJson(arena, text.view(), out);
}

// A transition lives only at a cut: its track must exist and its left clip must end exactly
// where its right clip starts. Edits never fail over a transition they separated; it goes.
bool atCut(const Model& model, const Transition& transition) {
  std::optional<size_t> track = Model::findTrack(model.tracks, transition.track);
  return track && eval::adjacentPair(model.tracks[*track].clips, transition).has_value();
}

Status pruneTransitions(base::Arena& arena, Model& model) {
  size_t kept = 0;
  for (const Transition& transition : model.transitions) kept += atCut(model, transition) ? 1 : 0;
  if (kept == model.transitions.size) return {};
  Transition* items = arena.allocArray<Transition>(kept);
  if (items == nullptr) return Err::OutOfMemory;
  size_t n = 0;
  for (const Transition& transition : model.transitions)
    if (atCut(model, transition)) new (&items[n++]) Transition(transition);
  model.transitions = List<Transition>{items, n};
  return {};
}

// Steps of one edit after the working copy exists. detail is filled on every failure but
// those of memory.
Status applyEdit(base::Arena& arena, Model& working, std::string_view json, ErrorDetail& detail) {
  base::json::Value* edit = nullptr;
  Status parsed = base::json::parse(json, arena, {.refuse_duplicates = true, .copy_strings = true}, edit);
  if (!parsed.ok()) {
    if (parsed.err() == Err::OutOfMemory) return parsed;
    return ops::refuse(detail, "op", "The edit is not valid JSON");
  }
  ZT_TRY(ops::applyValue(arena, working, *edit, detail));
  ZT_TRY(pruneTransitions(arena, working));
  return validate::check(working, detail);
}

int32_t apply(ZtProject* project, std::string_view json, ZtError* error) {
  ErrorDetail detail;
  base::Arena arena;
  Model working;
  // A copy that cannot be made reports its error with an empty path and message.
  if (Status s = copyModel(project->model, arena, working); !s.ok())
    return base::fillError(error, s.err(), detail);
  if (Status s = applyEdit(arena, working, json, detail); !s.ok()) {
    if (s.err() == Err::OutOfMemory) detail.clear();
    return base::fillError(error, s.err(), detail);
  }
  // Commit: the old arena (and the old model with it) goes, the working copy's arena stays.
  project->arena = std::move(arena);
  project->model = working;
  project->revision += 1;
  return ZT_OK;
}

}  // namespace

}  // namespace zt::project

extern "C" int32_t zt_project_apply(ZtProject* project, const uint8_t* json, size_t len, ZtError* error) {
  std::string_view text;
  if (json != nullptr) text = std::string_view(reinterpret_cast<const char*>(json), len);
  try {
    return zt::project::apply(project, text, error);
  } catch (const std::bad_alloc&) {
    // Nothing of the handle has changed before the commit, which cannot throw.
    return zt::base::fillError(error, zt::base::Err::OutOfMemory, zt::base::ErrorDetail());
  }
}

extern "C" uint64_t zt_project_revision(const ZtProject* project) { return project->revision; }
