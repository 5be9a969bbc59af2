// FeedbackSession: the one object through which the application uses the SDK: its configuration, data
// folder, clients, the sharing choice and the published state the application's views follow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Analytics/CollectionOptions.h"
#include "Analytics/DefaultsStore.h"
#include "Analytics/MainExecutor.h"
#include "Analytics/SessionAnalytics.h"
#include "Client/QueueStatus.h"
#include "Client/TelemetryClient.h"
#include "Feedback/FeedbackClient.h"
#include "Feedback/FeedbackDraft.h"
#include "Host/BlockingPool.h"
#include "Host/Published.h"
#include "Host/Task.h"
#include "Identity/InstallationIdentityStore.h"
#include "Identity/SecretItemStore.h"
#include "ModelCatalog/ModelSessionLink.h"
#include "Models/AppContext.h"
#include "Models/FeedbackRecords.h"
#include "Models/NativeEvent.h"
#include "Session/DataFolder.h"
#include "Support/HostEnvironment.h"
#include "Transport/URLSessionTransport.h"

namespace beaconry {

class BundleInfo;

// What tests and tools may replace; the defaults are the real ones.
struct SessionSeams {
  // The data-folder move's file operations; nothing: the system's.
  FileOps* files = nullptr;
  // Where the identity's keychain-style items live; nothing: files in "beaconry-keychain" in the user
  // data home.
  std::shared_ptr<SecretItemStore> secrets;
  // The settings of both clients' transports (the feedback client's always goes without the SDK
  // header).
  TransportSettings transport;
  // Passed to the analytics as they are (see AnalyticsSetup).
  ApplicationActivity* activity = nullptr;
  DiagnosticSource* diagnostics = nullptr;
  std::function<void(const std::filesystem::path&, const Uuid&, const AppContext&)> rearmCrashes;
  std::function<std::optional<std::uint64_t>()> gpuWorkingSetProbe;
};

// Main-thread state: call it on the thread its executor runs. Made by create as a shared object; the
// work it starts holds it weakly, and releasing it cancels nothing.
class FeedbackSession final : public ModelSessionLink, public std::enable_shared_from_this<FeedbackSession> {
 public:
  static constexpr std::string_view preferencesKey = "beaconry.preferences.v1";
  static constexpr std::string_view notConfiguredText = "Not configured in this build";
  static constexpr std::string_view collectionOffText = "Automatic collection is off.";
  static constexpr std::string_view developmentIdentifier = "BeaconryDevelopment";
  // In the user data home: per user, outside any data folder.
  static constexpr std::string_view keychainFolderName = "beaconry-keychain";

  // Reads the configuration (the environment only with development overrides), settles the data
  // folder, builds both clients when configured, reads the saved choice and hands the choice and the
  // device properties to the telemetry client in a first chained task. Never fails: a missing or
  // invalid configuration gives an unconfigured session. Sends nothing and makes no folder but the
  // parent of a wanted data folder.
  static std::shared_ptr<FeedbackSession> create(const HostEnvironment& host, const BundleInfo& bundle,
                                                 std::shared_ptr<DefaultsStore> defaults,
                                                 std::shared_ptr<MainExecutor> executor,
                                                 bool allowDevelopmentOverrides, LifecycleOptions lifecycle,
                                                 std::optional<std::filesystem::path> dataDirectory,
                                                 bool migrateLegacyData, CollectionOptions options,
                                                 SessionSeams seams = {});

  // The application's context as a session made from `bundle` on `host` reports it, configured or not.
  static AppContext applicationContext(const BundleInfo& bundle, const HostEnvironment& host);

  ~FeedbackSession() override;
  FeedbackSession(const FeedbackSession&) = delete;
  FeedbackSession& operator=(const FeedbackSession&) = delete;

  // ---- Fixed after construction ----
  bool isConfigured() const { return client_ != nullptr; }
  const AppContext& context() const { return context_; }
  const std::string& destination() const { return destination_; }
  const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
  const CollectionOptions& options() const { return options_; }
  LifecycleOptions lifecycle() const { return lifecycle_; }
  Date startedAt() const { return startedAt_; }
  // The keychain service names and the identity file the telemetry client's store uses; empty when
  // unconfigured.
  struct IdentityNames {
    std::string primaryService;
    std::string legacyService;
    bool needsMigration = false;
    std::filesystem::path file;
  };
  const IdentityNames& identityNames() const { return identityNames_; }

  // ---- The analytics half, by name ----
  SessionAnalytics& analytics() { return *analytics_; }
  const Uuid& sessionId() const { return analytics_->sessionId(); }
  Date launchedAt() const { return analytics_->launchedAt(); }
  const std::vector<SessionAnalytics::SessionStart>& sessionHistory() const {
    return analytics_->sessionHistory();
  }
  const DeviceProfile& deviceProfile() { return analytics_->deviceProfile(); }
  // Whether the session chained telemetry-client work of its own (the first task and later ones).
  bool hasCollectionTask() const { return hasCollectionTask_; }

  const std::shared_ptr<TelemetryClient>& collector() const { return collector_; }
  const std::shared_ptr<FeedbackClient>& client() const { return client_; }

  // ---- Published state: subscribers hear a change before the new value is stored ----
  Published<std::vector<PendingFeedback>> pending;
  Published<std::string> status;
  Published<bool> busy{false};
  Published<std::optional<Uuid>> activeSubmission;
  Published<bool> preferencesAreDefault{true};
  Published<std::optional<QueueStatus>> queueStatus;
  Published<bool> privacyBusy{false};
  Published<std::string> privacyStatus;
  Published<bool> deletionPending{false};
  Published<std::string> collectionStatus{std::string(collectionOffText)};

  // The person's sharing choice. Read-only here: setting it has further effects.
  const CollectionPreferences& preferences() const { return preferences_.get(); }
  [[nodiscard]] Published<CollectionPreferences>::Subscription subscribePreferences(
      Published<CollectionPreferences>::Subscriber subscriber) {
    return preferences_.subscribe(std::move(subscriber));
  }

  // ---- Running life ----
  static constexpr std::chrono::seconds loopInterval{60};
  static constexpr std::chrono::seconds burstDelay{8};
  static constexpr std::int64_t startupLimitMs = 86'400'000;
  // The longest flush a stopAndPersist waits for; larger timeouts are clamped to it.
  static constexpr double maximumFlushTimeout = 1e9;

  // Applies the choice, records the start-up events the choice allows, starts the lifecycle recorders
  // and the periodic loop (a first pass at once, then every 60 s). Does nothing while running.
  void start(std::optional<Date> launchedAt = std::nullopt);
  bool isRunning() const { return retryTask_.has_value(); }
  std::int64_t startupMilliseconds() const { return startupMilliseconds_; }
  // One feedback delivery pass and a reload of `pending`; nothing without a client or while busy.
  Task<> retry(bool manual);
  // Aggregates, the chained work, the spool, the counters and a delivery, unless a deletion is owed.
  Task<> flushCollection();
  // One flush 8 s from now, unless one is pending or the session is not running.
  void scheduleBurstFlush();
  // Records the session's end, stops the recorders, the loop and a pending burst flush, and asks the
  // feedback delivery to stop without waiting for it.
  void stop();
  // stop, then waits for the chained work; with a timeout above 0 (NaN is none) flushes for at most
  // that many seconds; then stops the feedback delivery.
  Task<> stopAndPersist(double flushTimeout);

  // Publishes, saves and applies the choice, also when it is the one in force.
  void setPreferences(CollectionPreferences preferences);
  Task<> refreshQueueStatus();
  std::string queueStatusDescription() const;
  // One built-in event through the chain; nothing unconfigured.
  void record(const NativeEvent& event);

  // A delivery's and an error's status sentence, and dropping the analytics link of queued reports (a
  // task that holds the session weakly).
  void show(const FeedbackDelivery& delivery);
  void showError(const std::exception& error);
  void forgetActivityLinks();

  // ---- Feedback reports ----
  // Builds, stores and sends one report, publishing each step in `status`. True when the report is in
  // the local queue and its delivery did not end cancelled: the application then clears its form.
  // While `busy`, returns false and changes nothing.
  Task<bool> submit(FeedbackReport::Category category, std::string message, std::string contact,
                    std::vector<FeedbackAttachment> attachments, bool includeActivity);
  // Takes the report out of the queue, stopping its delivery if one runs; no guard.
  Task<> cancel(Uuid requestId);
  // Cancels the report a running submit is sending; nothing when none runs.
  Task<> cancelActiveSubmission();
  // Empties the queue, also a damaged one.
  Task<> clearPending();

  // ---- The installation's data ----
  // Records one built-in event after the chained work and throws what the telemetry client throws;
  // returns without error when the client declines it, or unconfigured.
  Task<> recordDurably(NativeEvent event);
  // The outcome lands in `collectionStatus`.
  Task<> resetInstallation();
  // Turns sharing off and asks the service to delete the installation; the outcome lands in
  // `privacyStatus` and `deletionPending`. Nothing unconfigured or while `privacyBusy`.
  Task<> deleteInstallationData();
  // Writes the service's copy to `destination`; the outcome lands in `privacyStatus`. Nothing
  // unconfigured or while `privacyBusy`.
  Task<> exportInstallationData(std::filesystem::path destination);

  // ---- Surveys and promotions ----
  // The surveys the installation may show now, after the chained work (so a survey reported shown
  // is marked before this reads the survey file); the request runs on the pool, so later chained work
  // never waits for it. Empty at once, asking nothing, without a choice with usage on or unconfigured.
  // Never fails.
  Task<std::vector<Survey>> fetchSurveys();
  // The promotion panel, under the same rules; none when closed.
  Task<std::optional<PromoPanel>> fetchPromos();
  void surveyShown(const Survey& survey) { analytics_->surveyShown(survey); }
  void surveyDismissed(const Survey& survey, const std::optional<std::string>& questionId = std::nullopt) {
    analytics_->surveyDismissed(survey, questionId);
  }
  // Throws ClientError::invalidReport for a question not in the survey or an answer it does not accept.
  void surveyResponded(const Survey& survey, std::string_view questionId, const SurveyResponse& response) {
    analytics_->surveyResponded(survey, questionId, response);
  }
  // Throw ClientError::invalidReport for ids the panel does not hold, or an empty list.
  void promoShown(const PromoPanel& panel,
                  const std::optional<std::vector<std::string>>& itemIds = std::nullopt) {
    analytics_->promoShown(panel, itemIds);
  }
  void promoClicked(const PromoPanel& panel, const PromoItem& item) { analytics_->promoClicked(panel, item); }

  // ---- ModelSessionLink ----
  void post(std::function<void()> work) override;
  void captureUsage(const std::string& name, PropertyMap properties, Date at) override;
  std::optional<std::string> installationIdentifier() override;

 private:
  struct Configuration;
  // The feedback client with the transport it sends through, shared by work that outlives the session.
  struct FeedbackHolder;

  FeedbackSession(const HostEnvironment& host, std::shared_ptr<DefaultsStore> defaults,
                  std::shared_ptr<MainExecutor> executor, LifecycleOptions lifecycle,
                  CollectionOptions options);
  void setUp(const BundleInfo& bundle, bool allowDevelopmentOverrides,
             const std::optional<std::filesystem::path>& dataDirectory, bool migrateLegacyData,
             SessionSeams seams);
  void startFirstCollectionTask();

  // A task's context: this session's executor and pool, the stop given, this session as its owner.
  TaskContext taskContext(std::stop_token stop = {});
  Task<> loop(TaskContext context);
  Task<> retryOnce(TaskContext context, bool manual);
  Task<> reload(TaskContext context);
  Task<> flushCollection(TaskContext context);
  Task<> refreshQueueStatus(TaskContext context);
  Task<> burst(TaskContext context, std::uint64_t generation);
  Task<> persist(TaskContext context, double flushTimeout);
  Task<> applied(TaskContext context, std::future<void> done, CollectionPreferences choice,
                 std::uint64_t generation);
  Task<> recorded(TaskContext context, std::future<bool> done);
  void savePreferences();
  void updateCollection();
  std::int64_t millisecondsSince(Date since) const;

  // Feedback.
  void showError(const std::exception_ptr& error);
  void attachmentProgress(std::int64_t done, std::int64_t total);
  Task<std::optional<FeedbackLink>> activityLink(TaskContext context);
  Task<bool> submitReport(TaskContext context, FeedbackReport::Category category, std::string message,
                          std::string contact, std::vector<FeedbackAttachment> attachments,
                          bool includeActivity);
  Task<> cancelReport(TaskContext context, Uuid requestId);
  Task<> clearReports(TaskContext context);
  Task<> changeQueue(TaskContext context, std::function<void(FeedbackClient&)> change,
                     std::string_view sentence);
  Task<> forgetLinks(TaskContext context);
  Task<> afterCollectionTask(TaskContext context);
  Task<> recordDurably(TaskContext context, NativeEvent event);
  Task<> resetInstallation(TaskContext context);
  Task<> deleteInstallationData(TaskContext context);
  Task<> exportInstallationData(TaskContext context, std::filesystem::path destination);
  Task<std::vector<Survey>> fetchSurveys(TaskContext context);
  Task<std::optional<PromoPanel>> fetchPromos(TaskContext context);

  const HostEnvironment& host_;
  const std::shared_ptr<DefaultsStore> defaults_;
  const std::shared_ptr<MainExecutor> executor_;
  const LifecycleOptions lifecycle_;
  const CollectionOptions options_;
  const Date startedAt_;
  AppContext context_;
  std::string destination_;
  std::filesystem::path dataDirectory_;
  IdentityNames identityNames_;
  std::shared_ptr<TelemetryClient> collector_;
  std::shared_ptr<FeedbackHolder> feedback_;
  std::shared_ptr<FeedbackClient> client_;
  Published<CollectionPreferences> preferences_;
  std::shared_ptr<SessionAnalytics> analytics_;
  bool hasCollectionTask_ = false;
  // A long-lived task and the stop that ends it.
  struct Running {
    std::stop_source stop;
    std::uint64_t generation = 0;
  };
  std::optional<Running> retryTask_;
  std::optional<Running> burstFlush_;
  std::uint64_t generations_ = 0;
  // The newest choice handed to the collection chain. Each apply is awaited on a pool thread of its
  // own, so two applies can resume here in either order; only the newest may set the text.
  std::uint64_t latestChoice_ = 0;
  std::int64_t startupMilliseconds_ = 0;
  bool sessionReported_ = false;
  bool startupReported_ = false;
  // The request id a filled-in form keeps while its report waits unsettled in the queue.
  FeedbackDraft draft_;
  // Declared last, so destroyed first: it waits for running blocking calls while what they reach lives.
  std::unique_ptr<BlockingPool> pool_ = std::make_unique<BlockingPool>();
};

}  // namespace beaconry
