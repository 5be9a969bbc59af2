// The edit envelope, dispatch on "op" and the batch operation.
#include "project/ops.h"

namespace zt::project::ops {

namespace {

using base::Status;
using base::json::Kind;
using base::json::Value;

struct Entry {
  std::string_view name;
  Operation run;
};

// Names compare byte for byte, case-sensitively.
constexpr Entry kOperations[] = {
    {"batch", batch},
    {"canvas.set", canvasSet},
    {"output.set", outputSet},
    {"asset.add", assetAdd},
    {"asset.set", assetSet},
    {"track.add", trackAdd},
    {"track.set", trackSet},
    {"track.move", trackMove},
    {"track.remove", trackRemove},
    {"clip.add", clipAdd},
    {"clip.set", clipSet},
    {"clip.move", clipMove},
    {"clip.split", clipSplit},
    {"clip.duplicate", clipDuplicate},
    {"clip.delete", clipDelete},
    {"clip.ripple_delete", clipRippleDelete},
    {"transition.add", transitionAdd},
    {"transition.set", transitionSet},
    {"transition.remove", transitionRemove},
    {"frames.set", framesSet},
    {"frames.clear", framesClear},
};

}  // namespace

Status applyValue(base::Arena& arena, Model& model, const Value& value, base::ErrorDetail& detail,
                  unsigned depth) {
  if (value.kind != Kind::Object) return refuse(detail, "op", "An edit must be a JSON object");
  const Value* op = value.find("op");
  if (op == nullptr) return refuse(detail, "op", "The edit has no \"op\"");
  if (op->kind != Kind::String) return refuse(detail, "op", "\"op\" must be a string");
  for (const Entry& entry : kOperations)
    if (entry.name == op->text.view()) return entry.run(OpContext{arena, model, value, detail, depth});
  return refuse(detail, "op", "Unknown edit ", op->text);
}

Status batch(const OpContext& c) {
  const Value* ops = c.edit.find("ops");
  if (ops == nullptr) return refuse(c.detail, "ops", "batch needs \"ops\"");
  if (ops->kind != Kind::Array) return refuse(c.detail, "ops", "\"ops\" must be an array");
  if (c.depth >= kMaxBatchDepth)
    return refuse(c.detail, "ops", "Batches may be nested at most ", kMaxBatchDepth, " deep");
  // Each element sees the model as the elements before it left it; the first failure ends the
  // batch with that element's own detail.
  for (const Value& element : ops->elements)
    ZT_TRY(applyValue(c.arena, c.model, element, c.detail, c.depth + 1));
  return {};
}

}  // namespace zt::project::ops
