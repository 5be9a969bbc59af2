// Canvas size, and the crop operations of the window, which the crop session carries out.
#include "App/Model/Crop/DocumentCrop.h"
#include "App/Model/Window/DocumentWindowModel.h"

namespace zoetra {

void DocumentWindowModel::setCanvasSize(int width, int height, const QString& actionName) {
  apply({{"op", "canvas.set"}, {"width", width}, {"height", height}}, actionName);
}

void DocumentWindowModel::setCanvas(nlohmann::json fields, const QString& actionName) {
  if (!fields.is_object()) fields = nlohmann::json::object();
  fields["op"] = "canvas.set";
  apply(fields, actionName);
}

void DocumentWindowModel::setCanvas(const CanvasFields& fields, const QString& actionName) {
  setCanvas(fields.json(), actionName);
}

const CropSession& DocumentWindowModel::crop() const { return *crop_; }

const std::optional<ProjectSnapshot::Crop>& DocumentWindowModel::cropDraft() const { return crop_->draft(); }

void DocumentWindowModel::setCropDraft(const std::optional<ProjectSnapshot::Crop>& crop) {
  crop_->setDraft(crop);
}

CropAspect DocumentWindowModel::cropAspect() const { return crop_->aspect(); }

void DocumentWindowModel::setCropAspect(CropAspect aspect) { crop_->setAspect(aspect); }

bool DocumentWindowModel::isCropping() const { return crop_->isCropping(); }

std::optional<ProjectSnapshot::Clip> DocumentWindowModel::framingClip() const { return crop_->framingClip(); }

std::optional<QSizeF> DocumentWindowModel::sourceSize() const { return crop_->sourceSize(); }

std::optional<QSizeF> DocumentWindowModel::croppedSourceSize() const { return crop_->croppedSourceSize(); }

void DocumentWindowModel::beginCrop() { crop_->begin(); }

void DocumentWindowModel::resetCropDraft() { crop_->reset(); }

void DocumentWindowModel::dragCrop(const ProjectSnapshot::Crop& from, crop::Handle handle, double dx,
                                   double dy) {
  crop_->drag(from, handle, dx, dy);
}

void DocumentWindowModel::nudgeCrop(int dx, int dy) { crop_->nudge(dx, dy); }

void DocumentWindowModel::applyCrop() { crop_->apply(); }

void DocumentWindowModel::cancelCrop() { crop_->cancel(); }

}  // namespace zoetra
