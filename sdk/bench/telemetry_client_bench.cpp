// Benchmarks of the telemetry client's journal: recording into a nearly full queue, and repairing a
// journal of a megabyte.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Client/TelemetryClient.h"

namespace beaconry {
namespace {

class NoTransport final : public FeedbackTransport {
 public:
  TransportResponse send(const HttpRequest&, std::stop_token) override { return {500, {}}; }
};

class NoIdentities final : public InstallationIdentityStore {
 public:
  std::optional<InstallationIdentity> load() override { return std::nullopt; }
  void save(const InstallationIdentity&) override {}
  void remove() override {}
};

// A folder of the benchmark's own, removed with everything in it.
struct BenchFolder {
  BenchFolder()
      : path(std::filesystem::temp_directory_path() / ("beaconry-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~BenchFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

const AppContext context("2.1.0", "210", "x86_64", "12.5");

TelemetryEvent usageEvent(std::size_t padding) {
  PropertyMap properties{{"source", "toolbar"}, {"count", 3}};
  if (padding > 0) properties.emplace("note", std::string(padding, 'n'));
  return TelemetryEvent("export.finished", std::move(properties), EventCategory::usage, context);
}

std::unique_ptr<TelemetryClient> makeClient(const std::filesystem::path& folder) {
  return std::make_unique<TelemetryClient>(ClientConfiguration("https://telemetry.example", "key"), folder,
                                           std::make_shared<NoIdentities>(), std::make_shared<NoTransport>());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One record with 999 events queued and the index already held (the client has recorded before):
// the check of duplicates and capacity must not read the file. Expected well under 50 µs.
void BM_RecordWith999Queued(benchmark::State& state) {
  const BenchFolder folder;
  std::string journal;
  for (int i = 0; i < 998; ++i) journal += usageEvent(0).encode() + "\n";
  for (auto _ : state) {
    writeText(folder.path / "events-v3.ndjson", journal);
    auto client = makeClient(folder.path);
    client->apply({true, true, false, true});
    client->record(usageEvent(0));
    TelemetryEvent next = usageEvent(0);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(client->record(std::move(next)));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_RecordWith999Queued)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

std::string damagedMegabyteJournal() {
  std::string journal;
  for (int i = 0; journal.size() < 1'040'000; ++i) {
    journal += usageEvent(900).encode() + "\n";
    if (i == 400) journal += "{\"torn\":\n";
  }
  return journal;
}

// The work of the repair without the disk: decoding, re-encoding and measuring every line. Expected
// well under 30 ms.
void BM_ScanMegabyteJournal(benchmark::State& state) {
  const std::string journal = damagedMegabyteJournal();
  for (auto _ : state) benchmark::DoNotOptimize(scanJournal(journal));
}
BENCHMARK(BM_ScanMegabyteJournal)->Unit(benchmark::kMillisecond);

// Reading a journal of nearly 1 MiB with one garbage line in its middle: the scan, then the counter
// and the journal written durably (each private write waits for two flushes to the disk).
void BM_RepairMegabyteJournal(benchmark::State& state) {
  const BenchFolder folder;
  const std::string journal = damagedMegabyteJournal();
  for (auto _ : state) {
    writeText(folder.path / "events-v3.ndjson", journal);
    auto client = makeClient(folder.path);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(client->pending());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_RepairMegabyteJournal)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace beaconry
