// The picker previews' batches in the engine's operations.
#include "App/Model/Window/PickerPreviewBatches.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "App/Model/Shared/DocumentRules.h"

namespace zoetra {

namespace {

// Builds the JSON for one preview edit: the two builders copy the clip's entries into a list,
// append the offered kind and have it wrapped here behind the canvas size. The clip itself is only
// read. The list is written whole, so an entry left out of it is gone from the previewed clip.
nlohmann::json batchOf(const QString& clipID, const char* key, nlohmann::json list, int width, int height) {
  return {{"op", "batch"},
          {"ops",
           {{{"op", "canvas.set"}, {"width", width}, {"height", height}},
            {{"op", "clip.set"}, {"id", clipID.toStdString()}, {key, std::move(list)}}}}};
}

}  // namespace

nlohmann::json lightPreviewBatch(const ProjectSnapshot::Clip& clip, ProjectSnapshot::AnimationKind kind,
                                 int width, int height) {
  nlohmann::json list = nlohmann::json::array();
  for (const ProjectSnapshot::Animation& animation : clip.animations)
    if (!snapshot::isLight(animation.kind)) list.push_back(animation.json());
  ProjectSnapshot::Animation added =
      DocumentRules::defaultAnimation(kind, ProjectSnapshot::AnimationPhase::enter);
  // Replaces the default duration with the clip's length, but at least 1 flick: a length of 0
  // gives 1.
  added.duration = std::max<std::int64_t>(DocumentRules::length(clip), 1);
  list.push_back(added.json());
  return batchOf(clip.id, "animations", std::move(list), width, height);
}

nlohmann::json filterPreviewBatch(const ProjectSnapshot::Clip& clip, ProjectSnapshot::FilterKind kind,
                                  int width, int height) {
  nlohmann::json list = nlohmann::json::array();
  // No kind is compared, so a clip with two filters gives a list of three even if one already has
  // this kind; the new one goes last.
  for (const ProjectSnapshot::Filter& filter : clip.filters) list.push_back(filter.json());
  list.push_back(DocumentRules::defaultFilter(kind).json());
  return batchOf(clip.id, "filters", std::move(list), width, height);
}

}  // namespace zoetra
