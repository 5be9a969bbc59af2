// The document's keyframe commands: values at the playhead, the keyframe toggle, auto-key and the
// timeline's keyframe edits. Every write is one "clip.set" through setClip.
#include "App/Edits/ClipEdits.h"
#include "App/Edits/KeyframeLists.h"
#include "App/Model/Transport/DocumentTransport.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/Rounding.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

using KeyProperty = ProjectSnapshot::KeyProperty;
using Keyframe = ProjectSnapshot::Keyframe;

nlohmann::json payload(const std::vector<Keyframe>& keys) {
  nlohmann::json list = nlohmann::json::array();
  for (const Keyframe& key : keyframes::sorted(keys)) list.push_back(key.json());
  return list;
}

// Sorts the list and writes it whole as the clip's single field "keyframes".
void writeKeys(DocumentWindowModel& model, const QString& clipID, const std::vector<Keyframe>& keys,
               const QString& actionName) {
  model.setClip(clipID, {{"keyframes", payload(keys)}}, actionName);
}

}  // namespace

std::int64_t DocumentWindowModel::localTime(const ProjectSnapshot::Clip& clip) const {
  const __int128 offset = static_cast<__int128>(playhead()) - clip.start;
  const std::int64_t last = std::max<std::int64_t>(length(clip), 1) - 1;
  if (offset < 0) return 0;
  return offset > last ? last : static_cast<std::int64_t>(offset);
}

double DocumentWindowModel::value(const ProjectSnapshot::Clip& clip, KeyProperty property) const {
  if (project_) {
    try {
      if (const std::optional<double> found = project_->clipValue(clip.id, property, playhead()))
        return *found;
    } catch (const std::exception&) {
      // An engine that cannot answer leaves the stored value in effect.
    }
  }
  return staticValue(clip, property);
}

std::optional<Keyframe> DocumentWindowModel::keyAtPlayhead(const ProjectSnapshot::Clip& clip,
                                                           KeyProperty property) const {
  const std::optional<std::size_t> index =
      keyframes::near(clip.keyframes, property, localTime(clip), transport_->frameStep());
  if (!index) return std::nullopt;
  return clip.keyframes[*index];
}

void DocumentWindowModel::toggleKeyframe(const QString& clipID, KeyProperty property) {
  sink_->reach(ZoetraEvent::Milestone::firstKeyframe);
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<Keyframe> keys = found->keyframes;
  if (const std::optional<Keyframe> under = keyAtPlayhead(*found, property)) {
    std::erase(keys, *under);
    writeKeys(*this, clipID, keys, QStringLiteral("Remove Keyframe"));
    return;
  }
  keys.push_back(keyframes::make(property, localTime(*found), value(*found, property)));
  writeKeys(*this, clipID, keys, QStringLiteral("Add Keyframe"));
}

void DocumentWindowModel::setAnimated(const QString& clipID, const KeyValues& values,
                                      const QString& actionName) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<Keyframe> keys = found->keyframes;
  ProjectSnapshot::Transform transform = found->transform;
  nlohmann::json fields = nlohmann::json::object();
  const std::int64_t t0 = localTime(*found);

  for (const auto& [property, wanted] : values) {
    const bool keyed =
        isAnimated(*found, property) || (transport_->autoKey() && property != KeyProperty::reveal);
    if (!keyed) {
      if (double* field = keyframes::transformField(transform, property)) {
        *field = wanted;
      } else if (property == KeyProperty::opacity) {
        fields["opacity_pct"] = roundHalfAwayTo<std::int64_t>(wanted);
      }
      continue;
    }
    // A first keyframe away from the start would change the value before it too; one at 0 keeps
    // the clip's start as it was.
    const bool firstKey = std::none_of(keys.begin(), keys.end(),
                                       [p = property](const Keyframe& key) { return key.property == p; });
    if (firstKey && t0 != 0) keys.push_back(keyframes::make(property, 0, staticValue(*found, property)));
    if (const std::optional<std::size_t> index =
            keyframes::near(keys, property, t0, transport_->frameStep())) {
      keys[*index].value = wanted;
    } else {
      keys.push_back(keyframes::make(property, t0, wanted));
    }
  }

  if (keys != found->keyframes) fields["keyframes"] = payload(keys);
  if (transform != found->transform) fields["transform"] = transform.json();
  if (!fields.empty()) setClip(clipID, fields, actionName);
}

void DocumentWindowModel::moveKeyframes(const QString& clipID, std::int64_t from, std::int64_t to) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found || from == to) return;
  writeKeys(*this, clipID, keyframes::moved(found->keyframes, from, to), QStringLiteral("Move Keyframes"));
}

void DocumentWindowModel::copyKeyframes(const QString& clipID, std::int64_t from, std::int64_t to) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found || from == to) return;
  writeKeys(*this, clipID, keyframes::copied(found->keyframes, from, to), QStringLiteral("Copy Keyframes"));
}

void DocumentWindowModel::setInterpolation(const QString& clipID, std::int64_t at,
                                           ProjectSnapshot::Interp interp,
                                           const std::optional<std::vector<double>>& bezier) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  writeKeys(*this, clipID, keyframes::interpolated(found->keyframes, at, interp, bezier),
            QStringLiteral("Keyframe Interpolation"));
}

void DocumentWindowModel::deleteKeyframes(const QString& clipID, std::int64_t at) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  writeKeys(*this, clipID, keyframes::removedAt(found->keyframes, at), QStringLiteral("Delete Keyframes"));
}

std::vector<Keyframe> DocumentWindowModel::offscreenKeyframes(const ProjectSnapshot::Clip& clip) const {
  return keyframes::splitAt(clip.keyframes, length(clip)).offscreen;
}

void DocumentWindowModel::removeOffscreenKeyframes(const QString& clipID) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  writeKeys(*this, clipID, keyframes::splitAt(found->keyframes, length(*found)).inside,
            QStringLiteral("Remove Offscreen Keyframes"));
}

}  // namespace zoetra
