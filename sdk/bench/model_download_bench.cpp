// Benchmarks of a model install over loopback and of restoring a resumed file's digest. Expected: an
// install streams at 150 MB/s or more, the digest of a staged prefix at 300 MB/s or more.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "ModelCatalog/ModelDownloader.h"
#include "ModelCatalog/Sha256Stream.h"
#include "Support/Encoding.h"
#include "support/FileServer.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
// Times two passes over the same 256 MiB of generated data: a complete install from a loopback
// server, and the hashing of a file already written. Both work in one folder named after the
// process id, so each makes sure it exists and removes it when done.
constexpr std::size_t bytes = 256u << 20;

std::string content() {
  std::string data(bytes, '\0');
  // The index alone decides each byte, so every call gives the same data. The product is shifted
  // down 13 bits and cut to its low 8: byte 0 is 0, byte 1 is 324,027 mod 256 = 187.
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  return data;
}

fs::path scratch() {
  const fs::path folder = fs::temp_directory_path() / ("beaconry-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

void BM_Install256MiBOverLoopback(benchmark::State& state) {
  const std::string data = content();
  const std::string digest = hexEncode(sha256(data));
  // The handler refers to `data`, which is declared earlier and so outlives the server.
  test::FileServer server([&](const test::RecordedRequest&) { return test::FileAnswer::whole(data); });
  const fs::path root = scratch();
  ModelManifest::Model model;
  model.slug = "bench-model";
  model.version.version = "1";
  model.files = {{"weights.bin", static_cast<std::int64_t>(bytes), digest, server.url("/weights.bin")}};
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the previous iteration's install, untimed, so that each one starts from nothing.
    fs::remove_all(root / "models");
    state.ResumeTiming();
    ModelDownloader downloader(ModelStore(root / "models", root), TransferSettings{}, "bench", "bench/1",
                               nullptr);
    benchmark::DoNotOptimize(downloader.install(model, std::nullopt, nullptr, nullptr));
  }
  fs::remove_all(root);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Install256MiBOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashPrefix256MiB(benchmark::State& state) {
  const fs::path root = scratch();
  // The temporary stream closes at the end of this statement, so the file is written out before
  // hashing starts.
  std::ofstream(root / "staged", std::ios::binary) << content();
  for (auto _ : state) benchmark::DoNotOptimize(Sha256Stream::hashPrefix(root / "staged", bytes).hexDigest());
  fs::remove_all(root);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_HashPrefix256MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace beaconry
