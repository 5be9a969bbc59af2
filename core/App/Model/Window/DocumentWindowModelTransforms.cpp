// Layer transforms of the document: the transform in effect at the playhead, moving, scaling and
// rotating through auto-key, and the selected layer's outline on the canvas.
#include "App/Edits/KeyframeLists.h"
#include "App/Model/Window/DocumentWindowModel.h"

namespace zoetra {

namespace {

using KeyProperty = ProjectSnapshot::KeyProperty;

constexpr std::array<KeyProperty, 4> kTransformProperties = {KeyProperty::x, KeyProperty::y,
                                                             KeyProperty::scale, KeyProperty::rotation};

}  // namespace

ProjectSnapshot::Transform DocumentWindowModel::currentTransform(const ProjectSnapshot::Clip& clip) const {
  ProjectSnapshot::Transform current;
  current.x = value(clip, KeyProperty::x);
  current.y = value(clip, KeyProperty::y);
  current.scale = value(clip, KeyProperty::scale);
  current.rotation = value(clip, KeyProperty::rotation);
  return current;
}

void DocumentWindowModel::setTransform(const QString& clipID, const ProjectSnapshot::Transform& transform,
                                       const QString& actionName) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  // A preset caption follows its preset's placement; moving it by hand makes it free text, which
  // stays free even when the move itself is refused.
  if (found->text && found->text->preset != ProjectSnapshot::TextPreset::none &&
      actionName != QStringLiteral("Reset Scale & Rotation")) {
    ProjectSnapshot::Text freed = *found->text;
    freed.preset = ProjectSnapshot::TextPreset::none;
    setClip(clipID, {{"text", freed.json()}}, actionName);
  }
  KeyValues changed;
  for (const KeyProperty property : kTransformProperties) {
    const double wanted = *keyframes::transformValue(transform, property);
    if (wanted != value(*found, property)) changed[property] = wanted;
  }
  setAnimated(clipID, changed, actionName);
}

std::optional<std::array<QPointF, 4>> DocumentWindowModel::selectedLayerQuad() const {
  if (!selectedClipID() || !project_ || !snapshot_) return std::nullopt;
  std::vector<ZtLayer> layers;
  try {
    layers = project_->evaluate(playhead());
  } catch (const std::exception&) {
    // No layer to point at: the canvas offers no handles until the next refresh.
    return std::nullopt;
  }
  for (const ZtLayer& layer : layers) {
    const ProjectSnapshot::Clip* drawn = snapshot_->clip(layer);
    if (!drawn || drawn->id != *selectedClipID()) continue;
    const double a = layer.transform[0], b = layer.transform[1], c = layer.transform[2],
                 d = layer.transform[3];
    const double tx = layer.transform[4], ty = layer.transform[5];
    return std::array<QPointF, 4>{QPointF(tx, ty), QPointF(a + tx, b + ty), QPointF(a + c + tx, b + d + ty),
                                  QPointF(c + tx, d + ty)};
  }
  return std::nullopt;
}

}  // namespace zoetra
