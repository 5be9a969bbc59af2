// Benchmark of feedback delivery against the loopback fake service: 1,000 reports with three 64 KiB
// attachments each, queued twenty at a time (the queue's limit) and delivered by manual passes.
// Expected under 10 s on one core with the folder in memory (TMPDIR=/dev/shm).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Feedback/FeedbackClient.h"
#include "Transport/URLSessionTransport.h"
#include "support/FakeService.h"
#include "support/StandardService.h"

namespace beaconry {
namespace {

// Measures feedback reports from enqueue to a received outcome, with client and service in one
// process. Session sets up the service, the transport and a client over an emptied folder while
// the clock is paused. Each round then fills the queue to its limit and empties it with one retry
// pass, which has to deliver everything so that the next round finds room.
const AppContext context("2.1.0", "210", "x86_64", "12.5");

// Members are built in this order and destroyed in reverse: the service must exist before its URL
// is taken, and the transport, handed over by reference, must outlast the client.
struct Session {
  Session()
      : folder(std::filesystem::temp_directory_path() /
               ("beaconry-feedback-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder);
    TransportSettings settings;
    settings.sdkHeader = false;
    transport = std::make_unique<URLSessionTransport>(settings);
    client = std::make_unique<FeedbackClient>(ClientConfiguration(service.url("/"), "key", true), folder,
                                              *transport);
  }
  ~Session() {
    // The client goes first, so it no longer exists when its folder is deleted.
    client.reset();
    std::filesystem::remove_all(folder);
  }

  test::FakeService service;
  test::StandardService standard{service};
  std::filesystem::path folder;
  std::unique_ptr<URLSessionTransport> transport;
  std::unique_ptr<FeedbackClient> client;
};

void BM_ThousandReportsWithAttachmentsDelivered(benchmark::State& state) {
  const std::string bytes(65'536, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    Session session;
    state.ResumeTiming();
    // 50 rounds of 20 reports make the 1,000 items claimed below; a change to either number must
    // be carried over there.
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < FeedbackClient::maximumReports; ++i) {
        const std::vector<FeedbackAttachment> attachments = {FeedbackAttachment::text(bytes),
                                                             FeedbackAttachment::text(bytes),
                                                             FeedbackAttachment::text(bytes)};
        session.client->enqueue(FeedbackReport(Uuid::random(), FeedbackReport::Category::feedback,
                                               "Report " + std::to_string(i), std::nullopt, context),
                                attachments);
      }
      const auto deliveries = session.client->retry(true);
      std::size_t received = 0;
      // Another outcome, or a missing delivery, leaves the sum below 20 and marks the run as
      // failed.
      for (const auto& delivery : deliveries)
        received += std::holds_alternative<FeedbackDelivery::Received>(delivery.outcome) ? 1 : 0;
      if (received != static_cast<std::size_t>(FeedbackClient::maximumReports))
        state.SkipWithError("a round was not delivered whole");
    }
  }
  state.SetItemsProcessed(state.iterations() * 1'000);
}
BENCHMARK(BM_ThousandReportsWithAttachmentsDelivered)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace beaconry
