// Project validation rules, run in rule order; the first failure is reported.
#include "project/validate.h"

namespace zt::project::validate {

namespace {

constexpr uint32_t kCanvasMin = 16;
constexpr uint32_t kCanvasMax = 4096;

core::Status checkCanvas(const Canvas& canvas, core::ErrorDetail& detail) {
  auto inRange = [](uint32_t side) { return side >= kCanvasMin && side <= kCanvasMax; };
  if (!inRange(canvas.width) || !inRange(canvas.height)) {
    detail.setPath("canvas");
    detail.setMessage("Canvas must be between 16 and 4096 pixels on each side (got ");
    detail.appendUint(canvas.width).append("\u00d7").appendUint(canvas.height).append(")");
    return core::Err::Invalid;
  }
  return {};
}

}  // namespace

core::Status check(const Model& model, core::ErrorDetail& detail) {
  ZT_TRY(checkCanvas(model.canvas, detail));
  return {};
}

}  // namespace zt::project::validate
