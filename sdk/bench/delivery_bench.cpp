// Benchmarks of event delivery against the loopback fake service: a day of heavy use recorded and
// flushed round by round, and a full journal flushed at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Client/TelemetryClient.h"
#include "Identity/FileIdentityStore.h"
#include "Transport/URLSessionTransport.h"
#include "support/FakeService.h"
#include "support/StandardService.h"

namespace beaconry {
namespace {

const AppContext context("2.1.0", "210", "x86_64", "12.5");

// The service, its routes, a client over a folder of the benchmark's own, already enrolled.
struct Session {
  Session()
      : folder(std::filesystem::temp_directory_path() /
               ("beaconry-delivery-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder);
    client = std::make_unique<TelemetryClient>(ClientConfiguration(service.url("/"), "key", true), folder,
                                               std::make_shared<FileIdentityStore>(folder / "identity.json"),
                                               std::make_shared<URLSessionTransport>());
    client->apply({true, true, false, true});
    record(1);
    client->flush(true);
  }
  ~Session() {
    client.reset();
    std::filesystem::remove_all(folder);
  }
  void record(int count) {
    for (int i = 0; i < count; ++i)
      client->record(TelemetryEvent("export.finished", {{"source", "toolbar"}, {"count", 3}},
                                    EventCategory::usage, context));
  }

  test::FakeService service;
  test::StandardService standard{service};
  std::filesystem::path folder;
  std::unique_ptr<TelemetryClient> client;
};

// 100,000 events: 100 rounds of 1,000 records and a manual flush. Expected well under 20 s.
void BM_HundredThousandEventsRecordedAndDelivered(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Session session;
    state.ResumeTiming();
    for (int round = 0; round < 100; ++round) {
      session.record(1'000);
      if (session.client->flush(true) != 1'000) state.SkipWithError("a round was not delivered whole");
    }
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_HundredThousandEventsRecordedAndDelivered)->Unit(benchmark::kSecond)->Iterations(1);

// A full journal, ten batches of 100, flushed at once. Expected under 250 ms.
void BM_FullJournalFlushed(benchmark::State& state) {
  Session session;
  for (auto _ : state) {
    state.PauseTiming();
    session.record(static_cast<int>(TelemetryClient::maximumEvents));
    state.ResumeTiming();
    if (session.client->flush(true) != 1'000) state.SkipWithError("the journal was not delivered whole");
  }
}
BENCHMARK(BM_FullJournalFlushed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace beaconry
