// Clip arithmetic and the clip-set operation, over snapshot values so tables can test them alone.
#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

// Flicks on the timeline: (sourceOut - sourceIn) * 100 / max(speedPct, 1), truncating toward
// zero. Worked in 128 bits and saturated, so no stored clip can overflow the product.
std::int64_t clipLength(const ProjectSnapshot::Clip& clip);
// start + clipLength, saturated; the end itself is not part of the clip.
std::int64_t clipEnd(const ProjectSnapshot::Clip& clip);

// Every clip, track by track from the bottom, in stored order within a track.
std::vector<ProjectSnapshot::Clip> allClips(const ProjectSnapshot& snapshot);

// "clip:" + id + ":" + the field names in code-point order joined by ",". "op" and "id" are never
// field names: the operation sets them itself.
QString clipSetKey(const QString& id, const nlohmann::json& fields);
// The same key for other records: `kind` + ":" + id + ":" + the sorted field names.
QString fieldsKey(QStringView kind, const QString& id, const nlohmann::json& fields);
// `fields` (an object; anything else counts as none) with "op" and "id" set over any given ones.
nlohmann::json setOperation(const char* op, const QString& id, const nlohmann::json& fields);

}  // namespace zoetra
