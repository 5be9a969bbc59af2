// Animation and light commands of the document: adding, replacing, removing and reordering a
// clip's animations, and a light laid over the whole picture.
#include <algorithm>

#include "App/Model/Window/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

using Animation = ProjectSnapshot::Animation;
using AnimationKind = ProjectSnapshot::AnimationKind;

// Writes the list whole as the clip's single field "animations".
void writeAnimations(DocumentWindowModel& model, const QString& clipID,
                     const std::vector<Animation>& animations, const QString& actionName) {
  nlohmann::json list = nlohmann::json::array();
  for (const Animation& animation : animations) list.push_back(animation.json());
  model.setClip(clipID, {{"animations", list}}, actionName);
}

}  // namespace

void DocumentWindowModel::addAnimation(const QString& clipID, AnimationKind kind,
                                       std::optional<ProjectSnapshot::AnimationPhase> phase) {
  sink_->reach(ZoetraEvent::Milestone::firstAnimation);
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  Animation added = defaultAnimation(kind, phase);
  // A loop repeats for as long as the clip shows; anything that plays once must fit in the clip.
  if (added.phase != ProjectSnapshot::AnimationPhase::loop || kind == AnimationKind::kenBurns) {
    added.duration = std::max(std::min(length(*found), added.duration), shortestAnimation);
  }
  std::vector<Animation> animations = found->animations;
  animations.push_back(std::move(added));
  writeAnimations(*this, clipID, animations, QStringLiteral("Add ") + animationTraits(kind).title);
}

void DocumentWindowModel::setAnimation(const QString& clipID, const Animation& animation,
                                       const QString& actionName) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<Animation> animations = found->animations;
  for (Animation& each : animations) {
    if (each.id == animation.id) each = animation;
  }
  writeAnimations(*this, clipID, animations, actionName);
}

void DocumentWindowModel::removeAnimation(const QString& clipID, const QString& animationID) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<Animation> animations = found->animations;
  std::erase_if(animations, [&](const Animation& each) { return each.id == animationID; });
  writeAnimations(*this, clipID, animations, QStringLiteral("Remove Animation"));
}

void DocumentWindowModel::moveAnimation(const QString& clipID, const QString& animationID, bool up) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<Animation> animations = found->animations;
  const auto at = std::find_if(animations.begin(), animations.end(),
                               [&](const Animation& each) { return each.id == animationID; });
  if (at == animations.end()) return;
  const std::size_t j = static_cast<std::size_t>(at - animations.begin());
  const bool light = snapshot::isLight(at->kind);
  // The group's positions in the full list; the other group's records stay where they are.
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < animations.size(); ++i) {
    if (snapshot::isLight(animations[i].kind) == light) group.push_back(i);
  }
  const std::size_t place =
      static_cast<std::size_t>(std::find(group.begin(), group.end(), j) - group.begin());
  if (up ? place == 0 : place + 1 >= group.size()) return;
  std::swap(animations[j], animations[group[up ? place - 1 : place + 1]]);
  writeAnimations(*this, clipID, animations, QStringLiteral("Reorder Animations"));
}

void DocumentWindowModel::addLightOverEverything(AnimationKind kind) {
  sink_->reach(ZoetraEvent::Milestone::firstAnimation);
  const QString trackID = newID(u"t");
  const QString clipID = newID(u"c");
  const std::int64_t projectLength = snapshot_ ? snapshot_->duration() : 0;
  const nlohmann::json clipObject = {{"id", clipID.toStdString()},
                                     {"source_out", std::max(projectLength, Flicks::perSecond)},
                                     {"start", 0},
                                     {"adjust", true},
                                     {"animations", nlohmann::json::array({defaultAnimation(kind).json()})}};
  const std::size_t tracks = snapshot_ ? snapshot_->tracks.size() : 0;
  const QString title = animationTraits(kind).title;
  const nlohmann::json op = {
      {"op", "batch"},
      {"ops",
       {{{"op", "track.add"},
         {"id", trackID.toStdString()},
         {"name", (title + QLatin1Char(' ') + QString::number(tracks + 1)).toStdString()}},
        {{"op", "clip.add"}, {"track", trackID.toStdString()}, {"clip", clipObject}}}}};
  // Decided by this edit's outcome: a banner left by an earlier refusal says nothing about it.
  if (apply(op, QStringLiteral("Add ") + title + QStringLiteral(" Over Everything")) ==
      ApplyOutcome::applied) {
    selectClip(clipID);
  }
}

}  // namespace zoetra
