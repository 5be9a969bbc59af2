// Benchmark of a catalogue rebuild over 1,000 installed models with receipts and a 1,000-model
// manifest: one listing of the models root, and per entry a receipt, a lock probe, a lease scan and
// the staged sizes. Expected under 100 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ModelCatalog/ModelCatalog.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

void BM_RebuildThousandModels(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("beaconry-catalog-bench-" + std::to_string(::getpid()));
  const ModelStore store(root / "models", root);
  ModelManifest manifest;
  for (int i = 0; i < 1000; ++i) {
    const std::string slug = "model-" + std::to_string(i);
    ModelManifest::Model model;
    model.slug = slug;
    model.name = slug;
    model.version.version = "1." + std::to_string(i % 7);
    model.files = {{"weights.bin", 1000, std::string(64, 'a'), "https://files.example/" + slug}};
    manifest.models.push_back(model);
    fs::create_directories(store.modelsRoot() / slug);
    std::ofstream(store.modelsRoot() / slug / "weights.bin") << "w";
    ModelReceipt::make(slug, "1.3", std::nullopt, ModelReceipt::Source::beaconry, std::nullopt, Date{},
                       "bench/1", {{"weights.bin", 1000, std::string(64, 'a')}})
        .write(store.modelsRoot() / slug);
  }
  fs::create_directories(root / "data");
  std::ofstream(root / "data" / "models-manifest.json") << manifest.encode();
  ModelCatalog catalog(ClientConfiguration("https://models.example", "key"), "Bench", "1", root / "data", {},
                       {}, store, {}, TransferSettings{}, nullptr);
  if (catalog.entries().size() != 1000) state.SkipWithError("the manifest was not read");
  for (auto _ : state) catalog.reload();
  fs::remove_all(root);
}
BENCHMARK(BM_RebuildThousandModels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace beaconry
