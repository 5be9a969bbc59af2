// Decoding a saved project of 500 clips into a ProjectSnapshot, the work done after every edit.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Engine/ProjectSnapshot.h"

namespace {

// The test fixture's five clips (media, caption, adjustment, GIF), repeated on their tracks one
// after another until the project holds `clipCount` clips, written with two-space indentation like
// the engine's save.
std::string projectWithClips(int clipCount) {
  std::ifstream file(ZT_CORE_TEST_DATA_DIR "/Engine/data/full.json", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  nlohmann::json document = nlohmann::json::parse(text.str());
  document["transitions"] = nlohmann::json::array();
  nlohmann::json& tracks = document["tracks"];
  std::vector<nlohmann::json> templates;
  for (auto& track : tracks) {
    templates.push_back(track["clips"][0]);
    track["clips"] = nlohmann::json::array();
  }
  constexpr std::int64_t kStep = 4 * 705'600'000LL;
  for (int i = 0; i < clipCount; ++i) {
    const std::size_t t = static_cast<std::size_t>(i) % templates.size();
    nlohmann::json clip = templates[t];
    clip["id"] = "clip-" + std::to_string(i);
    clip["start"] = static_cast<std::int64_t>(i / templates.size()) * kStep;
    tracks[t]["clips"].push_back(std::move(clip));
  }
  return document.dump(2);
}

void BM_DecodeProject(benchmark::State& state) {
  const std::string text = projectWithClips(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto snapshot = zoetra::ProjectSnapshot::decode(text);
    benchmark::DoNotOptimize(snapshot);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeProject)->Arg(500)->Unit(benchmark::kMillisecond);

// The JSON parser alone on the same document: the floor under the decode above.
void BM_ParseDocumentOnly(benchmark::State& state) {
  const std::string text = projectWithClips(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_ParseDocumentOnly)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
