// Benchmark of one edit through the document model on a 200-clip project: two saves, their
// comparison and the refresh (decode, output frames, selection) that every user edit costs.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "App/DocumentWindowModel.h"
#include "App/WindowRegistry.h"
#include "Integration/ZoetraEventSink.h"

namespace {

using namespace zoetra;

std::shared_ptr<EngineProject> twoHundredClips() {
  nlohmann::json document = {{"schema_version", 10}, {"tracks", nlohmann::json::array()}};
  for (int t = 0; t < 10; ++t) {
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

void BM_ApplyOneField(benchmark::State& state) {
  QTemporaryDir folder;
  ZoetraEventSink sink(Environment{}, std::make_shared<DefaultsStore>(folder.filePath("sink.json")));
  WindowRegistry registry;
  DocumentServices services;
  services.sink = &sink;
  services.defaults = std::make_shared<DefaultsStore>(folder.filePath("defaults.json"));
  services.registry = &registry;
  DocumentWindowModel model(std::move(services));
  model.setProject(twoHundredClips());
  model.refresh();
  model.setSelectedClipID("c0_0");

  int colors = 64;
  for (auto _ : state) {
    colors = colors == 64 ? 65 : 64;
    const auto outcome =
        model.apply({{"op", "output.set"}, {"colors", colors}}, QStringLiteral("Change Color Count"));
    if (outcome != DocumentWindowModel::ApplyOutcome::applied) state.SkipWithError("edit not applied");
    sink.clearDelivered();
  }
}
BENCHMARK(BM_ApplyOneField)->Unit(benchmark::kMillisecond);

}  // namespace
