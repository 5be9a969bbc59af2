// PlaybackStats as JSON.
#include "Playback/PlaybackStats.h"

#include <nlohmann/json.hpp>

#include "Base/JsonInteger.h"
#include "Base/JsonText.h"

namespace zoetra {

// Turns the playback counters and scrub timings into one JSON object and back. Both directions
// spell out the same keys by hand, so a new field must be added to both or it is lost on the round
// trip.
QByteArray PlaybackStats::toJson() const {
  const nlohmann::json object{
      {"framesDrawn", framesDrawn},
      {"lateFrames", lateFrames},
      {"driftSeeks", driftSeeks},
      {"skippedFrames", skippedFrames},
      {"scrubLatenciesMs", scrubLatenciesMs},
      {"scrubSeekMs", scrubSeekMs},
      {"scrubReadyMs", scrubReadyMs},
  };
  // A NaN or infinite timing is dumped as null, which fromJson then rejects.
  return QByteArray::fromStdString(object.dump());
}

std::optional<PlaybackStats> PlaybackStats::fromJson(const QByteArray& json) {
  const nlohmann::json object = parseJsonOrDiscarded(json);
  if (!object.is_object()) return std::nullopt;
  PlaybackStats stats;
  auto count = [&](const char* key, int64_t& out) {
    const auto it = object.find(key);
    return it != object.end() && readJsonInteger(*it, out) == JsonIntegerProblem::none;
  };
  auto list = [&](const char* key, std::vector<double>& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return false;
    for (const auto& value : *it) {
      // Integers pass too: [3, 4.5] reads as 3.0 and 4.5, while one null or string fails the whole
      // list.
      if (!value.is_number()) return false;
      out.push_back(value.get<double>());
    }
    return true;
  };
  // The first bad key ends the chain and the partly filled stats are discarded; unknown extra keys
  // are ignored.
  if (!count("framesDrawn", stats.framesDrawn) || !count("lateFrames", stats.lateFrames) ||
      !count("driftSeeks", stats.driftSeeks) || !count("skippedFrames", stats.skippedFrames) ||
      !list("scrubLatenciesMs", stats.scrubLatenciesMs) || !list("scrubSeekMs", stats.scrubSeekMs) ||
      !list("scrubReadyMs", stats.scrubReadyMs)) {
    return std::nullopt;
  }
  return stats;
}

}  // namespace zoetra
