// Benchmark of one edit through the document model on a 200-clip project: two saves, their
// comparison and the refresh (decode, output frames, selection) that every user edit costs.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "AdjustmentClipsProject.h"
#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace {

using namespace zoetra;

void BM_ApplyOneField(benchmark::State& state) {
  QTemporaryDir folder;
  ZoetraEventSink sink(Environment{}, std::make_shared<DefaultsStore>(folder.filePath("sink.json")));
  WindowRegistry registry;
  DocumentServices services;
  services.sink = &sink;
  services.defaults = std::make_shared<DefaultsStore>(folder.filePath("defaults.json"));
  services.registry = &registry;
  DocumentWindowModel model(std::move(services));
  model.setProject(bench::adjustmentClips(10));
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
