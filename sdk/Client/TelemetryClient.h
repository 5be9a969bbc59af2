// TelemetryClient: the one owner of the durable event queue and the per-installation telemetry state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Client/CollectionPreferences.h"
#include "Client/EventJournal.h"
#include "Client/QueueStatus.h"
#include "Identity/InstallationIdentityStore.h"
#include "Models/BeaconryValue.h"
#include "Models/ClientConfiguration.h"
#include "Models/EventEnumerations.h"
#include "Models/TelemetryEvent.h"
#include "Support/Clock.h"
#include "Support/HostEnvironment.h"
#include "Support/RandomSource.h"
#include "Transport/FeedbackTransport.h"

namespace beaconry {

// What a telemetry client reads besides its files: wall time, random bytes and the host facts behind
// the context properties of converted events. All must outlive it.
struct ClientEnvironment {
  const Clock* clock = &Clock::system();
  RandomSource* random = &RandomSource::system();
  const HostEnvironment* host = &HostEnvironment::process();
};

// A monitor: every public operation takes the client's one mutex and holds it throughout, so the
// operations run one at a time, whole, from any thread. The identity store and the transport are
// never called with the mutex held; operations that wait for them release it and, once they hold it
// again, check `epoch` and their cancellation before acting on what they saw.
//
// Failures are std::system_error: ClientError, the decoding and encoding errors, or the file system's
// errno in the generic category, passed on unchanged. A refusal by the sharing state is not an error:
// the operation returns false, nothing or 0. State on disk lives in the folder given at creation;
// every file there is written 0600 in a folder set to 0700, and the in-memory journal index changes
// only after the read or write it describes has succeeded.
class TelemetryClient {
 public:
  using Environment = ClientEnvironment;

  // Seconds a delivery may take in all.
  static constexpr std::chrono::seconds deliveryBudget{20};
  static constexpr std::size_t maximumEvents = EventJournal::maximumEvents;
  static constexpr std::int64_t maximumBytes = EventJournal::maximumBytes;

  // Reads and writes nothing; the folder need not exist yet.
  TelemetryClient(ClientConfiguration configuration, std::filesystem::path directory,
                  std::shared_ptr<InstallationIdentityStore> identities,
                  std::shared_ptr<FeedbackTransport> transport, Environment environment = {});
  TelemetryClient(const TelemetryClient&) = delete;
  TelemetryClient& operator=(const TelemetryClient&) = delete;

  // Puts the sharing choice in force and rewrites the journal with only the events it still permits
  // (empty when nothing is shared). A running delivery is asked to stop. Errors of the rewrite are
  // thrown; the choice stays in force even then.
  void apply(const CollectionPreferences& preferences);
  // Whether events of `category` may be recorded and sent now.
  bool permits(EventCategory category) const;

  // Stores one event durably, after adding the person's distinct id and super properties and the
  // device properties (the device's value wins on a shared key). True when the event is in the
  // journal afterwards (appended now, or already there by its uuid); false when the sharing state
  // refuses it. Throws ClientError::invalidReport for an event that breaks the event rules,
  // ClientError::queueFull when it does not fit (the journal is left byte for byte as it was), or a
  // file error.
  bool record(TelemetryEvent event);

  // The queued events in journal order.
  std::vector<TelemetryEvent> pending();
  // The health counters with `pending` the number of queued events now.
  QueueStatus queueStatus();
  // Replaces the properties merged into every recorded event.
  void setDeviceProperties(PropertyMap properties);
  // Events refused by the event rules in `record` since the client was made; never stored.
  std::int64_t invalidEvents() const;

 private:
  friend struct TelemetryClientTestPeer;

  // The person profile's part in recording: the identified id and the super properties.
  struct Profile {
    std::optional<std::string> identifiedId;
    PropertyMap superProperties;
  };

  // Callers of the private operations hold the mutex.
  bool allowed(EventCategory category) const;

  // The journal and the health counters.
  std::vector<TelemetryEvent> readJournal();
  const JournalIndex& journalIndex();
  bool journalIndexValid() const;
  void save(const std::vector<TelemetryEvent>& events);
  void writeJournal(JournalLines lines);
  void append(std::string_view line);
  std::optional<QueueStatus> readHealth() const;
  void increment(std::int64_t QueueStatus::*counter, std::int64_t amount);
  bool deletionOwed() const;

  // Seams filled by the queue migrations, the person profile and the survey counts.
  void migrateLegacyQueue();
  void migrateV2Queue();
  Profile loadProfile();
  void countForSurveys(const std::string& eventName);
  void forgetSurveys();
  void forgetPromos();

  mutable std::mutex mutex_;

  const ClientConfiguration config_;
  const std::filesystem::path file_;
  const std::filesystem::path identityMarker_;
  const std::filesystem::path deletionMarker_;
  const std::filesystem::path queueStatusFile_;
  const std::filesystem::path legacyFile_;
  const std::filesystem::path v2File_;
  const std::filesystem::path profileFile_;
  const std::filesystem::path surveyFile_;
  const std::filesystem::path promoFile_;
  bool privacyBusy_ = false;
  const std::shared_ptr<InstallationIdentityStore> identities_;
  const std::shared_ptr<FeedbackTransport> transport_;
  const Environment environment_;
  CollectionPreferences preferences_;
  // The running delivery's cancellation; left for the flush that started it to clear.
  std::optional<std::stop_source> delivery_;
  std::int64_t epoch_ = 0;
  Date nextAttempt_ = Date::min();
  int failures_ = 0;
  std::int64_t invalidEvents_ = 0;
  std::optional<JournalIndex> journal_;
  std::map<std::string, std::int64_t, std::less<>> surveyCounts_;
  PropertyMap deviceProperties_;
};

}  // namespace beaconry
