// PickerPreviewBatches: the edits a picker's preview makes on a copy of the project, one per kind
// offered, so that each picture shows the clip as the kind would leave it.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

// One batch: the canvas shrunk to `width` × `height`, and the clip's list rewritten. A light copy
// keeps the clip's motions (never its own lights) and adds the kind lasting the clip's length; a
// filter copy keeps every filter of the clip and adds the kind's default one.
nlohmann::json lightPreviewBatch(const ProjectSnapshot::Clip& clip, ProjectSnapshot::AnimationKind kind,
                                 int width, int height);
nlohmann::json filterPreviewBatch(const ProjectSnapshot::Clip& clip, ProjectSnapshot::FilterKind kind,
                                  int width, int height);

}  // namespace zoetra
