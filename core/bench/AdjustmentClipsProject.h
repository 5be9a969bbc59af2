// A project of adjustment clips only, so the document benchmarks measure edits without decoding media.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Engine/EngineError.h"
#include "Engine/EngineProject.h"

namespace zoetra::bench {

// `tracks` tracks of twenty half-second adjustment clips each.
inline std::shared_ptr<EngineProject> adjustmentClips(int tracks) {
  nlohmann::json document = {{"schema_version", 10}, {"tracks", nlohmann::json::array()}};
  for (int t = 0; t < tracks; ++t) {
    nlohmann::json clips = nlohmann::json::array();
    for (int c = 0; c < 20; ++c) {
      clips.push_back({{"id", "c" + std::to_string(t) + "_" + std::to_string(c)},
                       {"adjust", true},
                       {"start", c * Flicks::perSecond / 2},
                       {"source_out", Flicks::perSecond / 2}});
    }
    document["tracks"].push_back({{"id", "t" + std::to_string(t)}, {"clips", clips}});
  }
  return std::make_shared<EngineProject>(QByteArray::fromStdString(document.dump()));
}

}  // namespace zoetra::bench
