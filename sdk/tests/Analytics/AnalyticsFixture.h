// Shared set-up of the session analytics tests: a real telemetry client in a temporary folder, a manual
// main thread, a manual clock and scripted sampling draws.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Analytics/SessionAnalytics.h"
#include "Client/ClientFixture.h"
#include "support/TestSupport.h"

namespace beaconry::test {

// Sets up a real TelemetryClient over a temporary folder and puts a hand-driven clock, executor
// and list of sampling draws around a SessionAnalytics. A test gets a session from make(), calls
// it, then reads the result through recorded() or newlyRecorded(), which settle the pending work
// first. The session's callbacks read and write fixture members such as preferences, statuses and
// bursts, so the fixture has to outlive their use.
inline const CollectionOptions inactivity30{std::nullopt, SessionPolicy::inactivity(30), false, false,
                                            DeviceProfileMode::off};

// The same with the choice buffer on.
inline const CollectionOptions buffered{std::nullopt, SessionPolicy::inactivity(30), true, false,
                                        DeviceProfileMode::off};

class AnalyticsTest : public ::testing::Test {
 protected:
  // Sharing is switched on before any test body runs; a test of another choice applies it to the
  // client itself.
  AnalyticsTest() { client->apply(shareAll); }

  // The client's own random source is the system's: the chain's thread reads it too.
  AnalyticsSetup setup(const CollectionOptions& options = inactivity30, bool withClient = true) {
    return AnalyticsSetup{
        .client = withClient ? client : nullptr,
        .context = testContext(),
        .options = options,
        .lifecycle = LifecycleOptions::all,
        .dataDirectory = dir,
        .executor = executor,
        .clock = &clock,
        .random = &RandomSource::system(),
        .draw = [this] { return nextDraw(); },
        .host = &quietHost(),
        .gpuWorkingSetProbe = nullptr,
        .diagnostics = nullptr,
        .hangDetection = {},
        .deviceRoot = "/",
        .launchedAt = clock.now(),
        .defaults = nullptr,
        .activity = nullptr,
        .rearmCrashes = nullptr,
        .preferences = [this] { return preferences; },
        .setCollectionStatus = [this](const std::string& text) { statuses.push_back(text); },
        .burstFlush = [this] { ++bursts; },
    };
  }

  // Sessions made in one test share the client, the folder and the clock, so events of an earlier
  // session are still pending when a later one starts.
  std::shared_ptr<SessionAnalytics> make(const CollectionOptions& options = inactivity30,
                                         bool withClient = true) {
    return std::make_shared<SessionAnalytics>(setup(options, withClient));
  }

  // Hands out the scripted draws in order. An unplanned draw fails the test but still returns 0.0,
  // because calling front() on an empty deque is undefined.
  double nextDraw() {
    EXPECT_FALSE(draws.empty()) << "an unexpected sampling draw";
    if (draws.empty()) return 0.0;
    const double next = draws.front();
    draws.pop_front();
    return next;
  }

  // What the client holds once every chained piece has run and the main thread has caught up.
  std::vector<TelemetryEvent> recorded(SessionAnalytics& analytics) {
    settle(analytics);
    return client->pending();
  }
  // Only the events recorded since the last call: several sessions may share one client.
  std::vector<TelemetryEvent> newlyRecorded(SessionAnalytics& analytics) {
    auto events = recorded(analytics);
    // The client may hold fewer events than at the last call, for instance after a choice that
    // clears them. Without the clamp, 2 seen and 0 pending would start the copy past the end.
    std::vector<TelemetryEvent> fresh(events.begin() + std::ptrdiff_t(std::min(seen, events.size())),
                                      events.end());
    seen = events.size();
    return fresh;
  }
  void settle(SessionAnalytics& analytics) {
    // The barrier comes first: chained work may post to the main thread, and a drain before it
    // would miss those posts.
    analytics.chain().barrier().get();
    executor->drain();
  }

  static std::vector<std::string> names(const std::vector<TelemetryEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.event);
    return out;
  }
  // Returns null for a missing key. The pointer refers into the event, so the event must outlive
  // it; don't pass a temporary.
  static const BeaconryValue* property(const TelemetryEvent& event, std::string_view key) {
    const auto found = event.properties.find(key);
    return found == event.properties.end() ? nullptr : &found->second;
  }
  // An absent number and one that is not an integer both give nothing.
  static std::optional<std::int64_t> sequence(const TelemetryEvent& event) {
    const auto* value = property(event, "$session_seq");
    if (value == nullptr || value->get<std::int64_t>() == nullptr) return std::nullopt;
    return *value->get<std::int64_t>();
  }

  TemporaryFolder folder;
  // The members below depend on their order. The folder must exist before dir is formed, and the
  // client takes dir, the clock, the identities and the transport in its own initialiser.
  std::filesystem::path dir = folder.path() / "sdk";
  ManualClock clock{Date{std::chrono::seconds{1'780'000'000}}, std::chrono::hours{1}};
  std::shared_ptr<UnusedTransport> transport = std::make_shared<UnusedTransport>();
  std::shared_ptr<UnusedIdentityStore> identities = std::make_shared<UnusedIdentityStore>();
  std::shared_ptr<TelemetryClient> client = std::make_shared<TelemetryClient>(
      ClientConfiguration("https://telemetry.example", "key"), dir, identities, transport,
      TelemetryClient::Environment{&clock, &RandomSource::system(), &quietHost()});
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
  CollectionPreferences preferences = shareAll;
  // Taken from the front by nextDraw(). A test that expects sampling fills this before the call.
  std::deque<double> draws;
  std::vector<std::string> statuses;
  int bursts = 0;
  // The number of pending events at the last newlyRecorded() call.
  std::size_t seen = 0;
};

}  // namespace beaconry::test
