// Test helper: small project documents built as JSON, shaped for what a test needs the engine to return.
#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string>

#include "Engine/EngineError.h"

namespace zoetra::testing {

// A project whose `tracks` tracks each hold one adjustment clip covering [0, 1 s): evaluating at
// 0 gives one layer per track. Track i's clip is "c<i>" and carries `lights` looping light
// animations, all active during the whole clip.
inline nlohmann::json layeredDocument(int tracks, int lights = 0) {
  nlohmann::json document = {{"schema_version", 10}, {"tracks", nlohmann::json::array()}};
  for (int t = 0; t < tracks; ++t) {
    nlohmann::json animations = nlohmann::json::array();
    for (int l = 0; l < lights; ++l) {
      animations.push_back({{"id", "light" + std::to_string(l)},
                            {"kind", "shimmer"},
                            {"phase", "loop"},
                            {"duration", Flicks::perSecond},
                            {"gap", 0},
                            {"amount", 0.5}});
    }
    nlohmann::json clip = {{"id", "c" + std::to_string(t)},
                           {"adjust", true},
                           {"source_out", Flicks::perSecond},
                           {"animations", animations}};
    document["tracks"].push_back({{"id", "t" + std::to_string(t)}, {"clips", {clip}}});
  }
  return document;
}

inline QByteArray bytes(const nlohmann::json& document) { return QByteArray::fromStdString(document.dump()); }

}  // namespace zoetra::testing
