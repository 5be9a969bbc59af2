// Shared set-up of the telemetry client tests: a client over a temporary folder with fakes that must
// stay unused, reproducible events, and a peer that reaches the client's private state.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Client/TelemetryClient.h"
#include "Transport/URLSessionTransport.h"
#include "support/FakeService.h"
#include "support/TestSupport.h"

namespace beaconry {

// Reaches what the other parts of the client (privacy actions, delivery) will drive.
struct TelemetryClientTestPeer {
  static void setPrivacyBusy(TelemetryClient& client, bool busy) { client.privacyBusy_ = busy; }
  static void holdDelivery(TelemetryClient& client, std::stop_source stop) {
    client.delivery_ = TelemetryClient::Delivery{{}, stop};
  }
  // Changes the choice in force without apply's own filtering, as if it changed while events were queued.
  static void setPreferences(TelemetryClient& client, CollectionPreferences preferences) {
    const std::lock_guard lock(client.mutex_);
    client.preferences_ = preferences;
  }
  // Blocks until `count` flushes wait for a running delivery.
  static void awaitDeliveryWaiters(TelemetryClient& client, int count) {
    while (true) {
      {
        const std::lock_guard lock(client.mutex_);
        if (client.deliveryWaiters_ >= count) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  static bool deliveryRunning(TelemetryClient& client) {
    const std::lock_guard lock(client.mutex_);
    return client.delivery_.has_value();
  }
  static int failures(TelemetryClient& client) {
    const std::lock_guard lock(client.mutex_);
    return client.failures_;
  }
  static Date nextAttempt(TelemetryClient& client) {
    const std::lock_guard lock(client.mutex_);
    return client.nextAttempt_;
  }
  static std::int64_t epoch(TelemetryClient& client) { return client.epoch_; }
  static void increment(TelemetryClient& client, std::int64_t QueueStatus::*counter, std::int64_t amount) {
    const std::lock_guard lock(client.mutex_);
    client.increment(counter, amount);
  }
  // The identity a pass started now would act as.
  static InstallationIdentity identity(TelemetryClient& client, const AppContext& context,
                                       std::stop_token stop = {}) {
    std::unique_lock lock(client.mutex_);
    return client.identity(lock, context, client.epoch_, std::move(stop));
  }
  static TransportResponse send(TelemetryClient& client, std::string_view path, const Json& body,
                                const InstallationIdentity* identity) {
    std::unique_lock lock(client.mutex_);
    return client.send(lock, path, body, identity, {});
  }
  static std::optional<std::string> errorCode(const TransportResponse& response) {
    return TelemetryClient::errorCode(response);
  }
};

namespace test {

// A transport that must never be reached by the operations under test.
class UnusedTransport final : public FeedbackTransport {
 public:
  TransportResponse send(const HttpRequest&, std::stop_token) override {
    calls += 1;
    return {500, {}};
  }
  std::atomic<int> calls{0};
};

// An identity store that must never be reached by the operations under test.
class UnusedIdentityStore final : public InstallationIdentityStore {
 public:
  std::optional<InstallationIdentity> load() override {
    calls += 1;
    return std::nullopt;
  }
  void save(const InstallationIdentity&) override { calls += 1; }
  void remove() override { calls += 1; }
  std::atomic<int> calls{0};
};

inline const AppContext& testContext() {
  static const AppContext context("2.1.0", "210", "x86_64", "12.5");
  return context;
}

// No locale or time zone: the context adds the same seven properties on every machine.
inline const HostEnvironment& quietHost() {
  static const HostEnvironment host{[](const char*) { return std::optional<std::string>(); },
                                    "/nonexistent-root"};
  return host;
}

inline constexpr CollectionPreferences shareAll{true, true, false, true};
inline constexpr CollectionPreferences diagnosticsOnly{false, true, false, true};
inline constexpr CollectionPreferences noChoice{};

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() { client = makeClient(); }
  ~ClientTest() override {
    EXPECT_EQ(transport->calls, 0);
    EXPECT_EQ(identities->calls, 0);
  }

  std::unique_ptr<TelemetryClient> makeClient() {
    return std::make_unique<TelemetryClient>(ClientConfiguration("https://telemetry.example", "key"), dir,
                                             identities, transport,
                                             TelemetryClient::Environment{&clock, &random});
  }

  // A valid event with a fresh uuid from the seeded source.
  TelemetryEvent event(std::string_view name = "app.opened", EventCategory category = EventCategory::usage,
                       PropertyMap properties = {}) {
    return TelemetryEvent(name, std::move(properties), category, testContext(), std::nullopt, std::nullopt,
                          {}, clock.now(), {&random, &quietHost()});
  }

  // Journal text for the events as the client writes it.
  static std::string lines(const std::vector<TelemetryEvent>& events) {
    std::string out;
    for (const auto& e : events) out += e.encode() + "\n";
    return out;
  }

  std::filesystem::path journal() const { return dir / "events-v3.ndjson"; }
  std::filesystem::path health() const { return dir / "queue-health-v1.json"; }

  void writeFile(const std::filesystem::path& path, std::string_view text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
  }

  std::vector<std::string> pendingNames() {
    std::vector<std::string> names;
    for (const auto& e : client->pending()) names.push_back(e.event);
    return names;
  }

  TemporaryFolder folder;
  std::filesystem::path dir = folder.path() / "sdk";
  ManualClock clock{Date{std::chrono::seconds{1'780'000'000}}};
  SeededRandomSource random{7};
  std::shared_ptr<UnusedTransport> transport = std::make_shared<UnusedTransport>();
  std::shared_ptr<UnusedIdentityStore> identities = std::make_shared<UnusedIdentityStore>();
  std::unique_ptr<TelemetryClient> client;
};

// A client whose requests reach the loopback fake service, with its data folder and fakes of ClientTest.
class ServiceClientTest : public ClientTest {
 protected:
  ServiceClientTest() { client = makeServiceClient(); }
  ~ServiceClientTest() override { client.reset(); }

  std::unique_ptr<TelemetryClient> makeServiceClient(
      std::shared_ptr<InstallationIdentityStore> store = nullptr) {
    if (!store) store = identities;
    return std::make_unique<TelemetryClient>(ClientConfiguration(service.url("/"), "project-key", true), dir,
                                             std::move(store), http,
                                             TelemetryClient::Environment{&clock, &random, &quietHost()});
  }

  std::vector<RecordedRequest> requestsTo(std::string_view path) const {
    std::vector<RecordedRequest> found;
    for (auto& request : service.requests())
      if (request.path == path) found.push_back(std::move(request));
    return found;
  }

  // Declared before the transport, so idle connections close before the service goes.
  FakeService service;
  std::shared_ptr<URLSessionTransport> http = std::make_shared<URLSessionTransport>();
};

}  // namespace test
}  // namespace beaconry
