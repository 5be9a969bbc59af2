// Clip lengths, the clip list and the clip-set operation with its merge key.
#include "App/Edits/ClipEdits.h"

#include <algorithm>
#include <limits>

#include "Base/Rounding.h"

namespace zoetra {

namespace {

bool isOwnKey(const std::string& key) { return key == "op" || key == "id"; }

}  // namespace

std::int64_t clipLength(const ProjectSnapshot::Clip& clip) {
  // The cast comes before the subtraction, so the difference of two extreme 64-bit values cannot
  // overflow.
  const __int128 span = static_cast<__int128>(clip.sourceOut) - clip.sourceIn;
  // A span of 1000 lasts 500 at 200 percent and 666 at 150. A speed of zero or below counts as 1,
  // which keeps the divisor positive.
  return saturateTo64(span * 100 / std::max<std::int64_t>(clip.speedPct, 1));
}

std::int64_t clipEnd(const ProjectSnapshot::Clip& clip) {
  return saturateTo64(static_cast<__int128>(clip.start) + clipLength(clip));
}

std::vector<ProjectSnapshot::Clip> allClips(const ProjectSnapshot& snapshot) {
  std::vector<ProjectSnapshot::Clip> clips;
  for (const ProjectSnapshot::Track& track : snapshot.tracks) {
    clips.insert(clips.end(), track.clips.begin(), track.clips.end());
  }
  return clips;
}

QString clipSetKey(const QString& id, const nlohmann::json& fields) { return fieldsKey(u"clip", id, fields); }

// Only names enter the key, not values, so successive steps of one slider share it while a change
// to another field does not. Setting `start` on clip `a` gives "clip:a:start".
QString fieldsKey(QStringView kind, const QString& id, const nlohmann::json& fields) {
  QString key = kind.toString() + QLatin1Char(':') + id + QLatin1Char(':');
  if (!fields.is_object()) return key;
  // The object's keys iterate in byte order of their UTF-8, which is code-point order.
  bool first = true;
  for (const auto& [name, value] : fields.items()) {
    if (isOwnKey(name)) continue;
    // A flag rather than the loop position decides on the comma, because a skipped "id" may come
    // before the first name that is written.
    if (!first) key += QLatin1Char(',');
    key += QString::fromStdString(name);
    first = false;
  }
  return key;
}

nlohmann::json setOperation(const char* op, const QString& id, const nlohmann::json& fields) {
  nlohmann::json operation = fields.is_object() ? fields : nlohmann::json::object();
  // Written after the copy, so these replace any "op" or "id" the caller passed in.
  operation["op"] = op;
  operation["id"] = id.toStdString();
  return operation;
}

}  // namespace zoetra
