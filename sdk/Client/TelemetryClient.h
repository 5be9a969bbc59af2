// TelemetryClient: the one owner of the durable event queue and the per-installation telemetry state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Client/CollectionPreferences.h"
#include "Client/EventJournal.h"
#include "Client/QueueStatus.h"
#include "Identity/InstallationIdentity.h"
#include "Identity/InstallationIdentityStore.h"
#include "Models/BeaconryValue.h"
#include "Models/ClientConfiguration.h"
#include "Models/EventEnumerations.h"
#include "Models/TelemetryEvent.h"
#include "Promos/Promos.h"
#include "Support/Clock.h"
#include "Support/HostEnvironment.h"
#include "Support/JsonType.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"
#include "Surveys/Surveys.h"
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
  // Seconds one request to the service may take.
  static constexpr std::chrono::seconds requestTimeout{10};
  static constexpr std::size_t maximumEvents = EventJournal::maximumEvents;
  static constexpr std::int64_t maximumBytes = EventJournal::maximumBytes;
  // The fixed start of every credential the service issues; an enrolment reply whose credential lacks
  // it did not come from the service this client was built for.
  static constexpr std::string_view credentialPrefix = "bcn_cred_v1";
  // The largest request body sent.
  static constexpr std::size_t maximumRequestBytes = 1'048'576;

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

  // ---- Delivery ----

  // Sends the queued events in signed batches; how many the service answered. Returns 0 without
  // sending during a privacy action, while a deletion is owed, and, unless `manual`, while the
  // back-off after a failure lasts. A flush arriving while a delivery runs waits for it and shares
  // its outcome. A failed or stopped delivery throws and lengthens the back-off; the events stay
  // queued, so nothing is lost.
  int flush(bool manual);

  // ---- Privacy actions ----
  // One runs at a time: starting one while another runs throws ClientError::storageUnavailable and
  // changes nothing. While one runs nothing is recorded, sent, fetched or handed out.

  // Starts the installation afresh: the queue emptied, the identity forgotten here and at the service,
  // survey and promotion data removed. The next delivery enrols a new installation. Refused
  // (storageUnavailable) while a deletion is owed.
  void resetIdentity();
  // Asks the service to delete the installation's data, then removes it here and turns sharing off.
  // Until the service confirms, "deletion-v1.pending" stays and nothing is recorded or sent; calling
  // again retries. `context` describes the application when the installation must enrol first.
  void deleteRemoteData(const AppContext& context);
  // Writes everything the service holds for the installation to `destination` as JSON Lines, one page
  // a line. The destination is replaced only once the whole export is on disk; on any failure it stays
  // as it was and no temporary file is left. Never enrols: without a credential, storageUnavailable.
  void exportRemoteData(const std::filesystem::path& destination, std::stop_token stop = {});
  bool deletionPending() const;
  // Where the marker of an owed deletion lies: "deletion-v1.pending" in the client's folder.
  const std::filesystem::path& deletionMarker() const noexcept { return deletionMarker_; }

  // ---- The person profile ----
  // Ids are handed out only while something is shared, no privacy action runs and no deletion is
  // owed. The profile operations throw ClientError::damagedQueue for a profile file past 65,536
  // bytes, and the file and decoding errors they meet.

  // The id the person was identified with.
  std::optional<std::string> identifiedId();
  // The identified id as stored, else the installation's id in lower case.
  std::optional<std::string> feedbackDistinctId();
  // The installation's id in lower case; never throws.
  std::optional<std::string> installationIdentifier();
  // Records the "$identify" event linking the installation to `distinctId` and remembers the id. True
  // when the event was kept; false, writing nothing, while usage is not shared. Throws
  // ClientError::invalidReport for an illegal id or property, ClientError::conflictingRequest for an
  // id other than the one already identified (resetUser first).
  bool identify(const std::string& distinctId, const PropertyMap& set, const PropertyMap& setOnce,
                const AppContext& context, std::optional<Uuid> sessionId);
  // Forgets the person: no identified id, no super properties. Replaces a damaged profile too.
  void resetUser();
  // Adds super properties; with `once`, keys already stored keep their values. Throws
  // ClientError::invalidReport, writing nothing, when the result breaks the property rules or holds
  // more than 100 entries. (`register` is a reserved word.)
  void registerProperties(const PropertyMap& properties, bool once);
  // Removes one super property; the profile is written even when the key was absent.
  void unregister(const std::string& key);

  // ---- Surveys and promotions ----
  // Nothing here throws: a failure shows as an older or empty result. Requests run with the monitor
  // released and are answered only from what the gate still allows when they return.

  // The stored survey state after the waiting event counts were written; nothing without usage
  // sharing.
  std::optional<SurveyState> surveyState();
  // The surveys that may be shown at `now` in `context`, from a list at most five minutes old.
  std::vector<Survey> fetchSurveys(const AppContext& context, Date now);
  // Notes a survey as shown, or as answered when `responded`.
  void markSurvey(const std::string& id, bool responded);
  // The promotion panel to show at `now`, from a cache at most five minutes old.
  std::optional<PromoPanel> fetchPromos(Date now);

 private:
  friend struct TelemetryClientTestPeer;

  // The person profile's part in recording: the identified id and the super properties.
  struct Profile {
    std::optional<std::string> identifiedId;
    PropertyMap superProperties;
  };

  // A promotion request that reached the service: it may have offered no panel.
  struct PromoFetch {
    std::optional<PromoPanel> panel;
  };

  using Lock = std::unique_lock<std::mutex>;

  // Callers of the private operations hold the mutex.
  bool allowed(EventCategory category) const;
  bool recordLocked(TelemetryEvent event);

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
  void saveProfile(const Profile& profile);
  bool sharesIds() const;
  std::optional<std::string> markedInstallation() const;
  void countForSurveys(const std::string& eventName);
  void persistSurveyCounts();
  void forgetSurveys();
  void forgetPromos();
  bool usageConsented() const;
  bool fetchGate() const;
  SurveyStore readSurveyStore(double nowMs) const;
  void writeSurveyStore(const SurveyStore& store) const;
  std::optional<PromoStore> readPromoStore() const;
  // Called without the mutex: they touch only the configuration and the transport.
  std::optional<std::vector<Survey>> requestSurveys() const;
  std::optional<PromoFetch> requestPromos() const;
  HttpRequest serviceQuery(std::string_view path) const;

  // ---- Delivery ----
  int deliver(Lock& lock, std::int64_t generation, std::stop_token stop);
  // The application context an enrolment describes, read from a queued event.
  AppContext context(const TelemetryEvent& event) const;
  // The next events to send, with the installation filled in where the person is anonymous.
  std::vector<TelemetryEvent> nextBatch(const std::string& installation);
  int send(Lock& lock, const std::vector<TelemetryEvent>& batch, const InstallationIdentity& identity,
           std::int64_t generation, std::stop_token stop);
  void backOff();
  void resetBackOff();
  QueueStatus currentQueueStatus();

  // ---- Privacy actions ----
  // Raises the epoch, stops a running delivery and waits for it with the monitor released.
  void stopDelivery(Lock& lock);
  void awaitDelivery(Lock& lock);
  void writeExport(Lock& lock, int fd, const InstallationIdentity& identity, const std::stop_token& stop);

  // ---- Service requests, enrolment and binding ----
  // Each releases the monitor around store calls and requests; after each such step it checks the
  // generation: the stop token first, then that `epoch` still equals `generation`, failing with
  // CancellationError::cancelled otherwise.

  // A signed POST of `body` to `path` below the endpoint, acting as `identity` when given; the reply
  // whatever its status.
  TransportResponse send(Lock& lock, std::string_view path, const Json& body,
                         const InstallationIdentity* identity, std::stop_token stop);
  // "error"."code" of an error answer's body.
  static std::optional<std::string> errorCode(const TransportResponse& response);
  // The identity to act as, made, enrolled and bound as needed.
  InstallationIdentity identity(Lock& lock, const AppContext& context, std::int64_t generation,
                                std::stop_token stop);
  InstallationIdentity bind(Lock& lock, InstallationIdentity identity, std::int64_t generation,
                            std::stop_token stop);
  void checkGeneration(std::int64_t generation, const std::stop_token& stop) const;
  std::optional<InstallationIdentity> loadIdentity(Lock& lock);
  void saveIdentity(Lock& lock, const InstallationIdentity& identity);
  void removeIdentity(Lock& lock);
  std::optional<std::string> readMarker() const;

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
  // The running delivery: its outcome, shared by every flush that arrives meanwhile, and its stop.
  // Left for the flush that started it to clear.
  struct Delivery {
    std::shared_future<int> result;
    std::stop_source stop;
  };
  std::optional<Delivery> delivery_;
  // Flushes waiting for the running delivery.
  int deliveryWaiters_ = 0;
  std::int64_t epoch_ = 0;
  Date nextAttempt_ = Date::min();
  int failures_ = 0;
  std::int64_t invalidEvents_ = 0;
  std::optional<JournalIndex> journal_;
  std::map<std::string, std::int64_t, std::less<>> surveyCounts_;
  PropertyMap deviceProperties_;
};

}  // namespace beaconry
