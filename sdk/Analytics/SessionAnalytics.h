// SessionAnalytics: the analytics half of the session: capture, the session and its sequence numbers,
// the choice buffer and the collection chain.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "Analytics/Aggregator.h"
#include "Analytics/ApplicationActivity.h"
#include "Analytics/CollectionChain.h"
#include "Analytics/CollectionOptions.h"
#include "Analytics/DefaultsStore.h"
#include "Analytics/HangDetector.h"
#include "Analytics/MainExecutor.h"
#include "Client/SpoolReader.h"
#include "Client/TelemetryClient.h"
#include "Crash/CrashReport.h"
#include "Crash/DiagnosticSource.h"
#include "Crash/MetricKit.h"
#include "ErrorCapture/ErrorCapture.h"
#include "Models/AIRecords.h"
#include "Models/AppContext.h"
#include "Models/BeaconryValue.h"
#include "Models/EventEnumerations.h"
#include "Models/Measurements.h"
#include "Models/TelemetryEvent.h"
#include "Promos/Promos.h"
#include "Support/Clock.h"
#include "Support/HostEnvironment.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"
#include "Surveys/Surveys.h"

namespace beaconry {

// An operation without arguments that builds one event, or throws ClientError::invalidReport. It owns
// copies of everything it reads, so it may run later on the collection chain's thread.
using EventBuilder = std::function<TelemetryEvent()>;

// What a SessionAnalytics is made from. The clock, random source and host must outlive it.
struct AnalyticsSetup {
  // Nothing when the build has no valid endpoint: then nothing is recorded and nothing fails.
  std::shared_ptr<TelemetryClient> client;
  AppContext context;
  CollectionOptions options;
  LifecycleOptions lifecycle = LifecycleOptions::all;
  // The SDK's data folder; crash files live in its "crashes" folder.
  std::filesystem::path dataDirectory;
  std::shared_ptr<MainExecutor> executor;
  const Clock* clock = &Clock::system();
  // Event and session identifiers. Read from the collection chain's thread too.
  RandomSource* random = &RandomSource::system();
  // Sampling draws, uniform in [0, 1); nothing means `random`'s uniform().
  std::function<double()> draw;
  const HostEnvironment* host = &HostEnvironment::process();
  // Measures the GPU's recommended working set in bytes, on a thread of its own; nothing when unknown.
  // Nothing here means no measurement: Linux gives no such figure.
  std::function<std::optional<std::uint64_t>()> gpuWorkingSetProbe;
  // Where crash, hang and metric payloads come from; nothing means the process-wide source.
  DiagnosticSource* diagnostics = nullptr;
  // The hang detector that the metrics option starts.
  HangDetector::Options hangDetection;
  // Where the device state is read from (thermal zones, platform profile, power supplies).
  std::filesystem::path deviceRoot = "/";
  // When the process started; the origin of "app.ready"'s duration. The owner's start may replace it.
  Date launchedAt = Clock::system().now();

  // The application's settings store (the install record lives there); nothing keeps it in memory.
  std::shared_ptr<DefaultsStore> defaults;
  // Where the application announces activity; nothing means the process-wide instance.
  ApplicationActivity* activity = nullptr;
  // Points the crash record at a new session: the crash folder, the new session id, the context.
  // Nothing means the crash reporter's own.
  std::function<void(const std::filesystem::path&, const Uuid&, const AppContext&)> rearmCrashes;

  // The owner's hooks, all called on the main thread. Absent hooks read as no choice made and do
  // nothing.
  std::function<CollectionPreferences()> preferences;
  std::function<void(const std::string&)> setCollectionStatus;
  std::function<void()> burstFlush;
};

// Main-thread state: every operation is called on the main thread. Made by std::make_shared (work it
// posts holds it weakly and does nothing once it is gone); releasing it cancels no queued client work.
class SessionAnalytics : public std::enable_shared_from_this<SessionAnalytics> {
 public:
  // The text every failed piece of chained work sets.
  static constexpr std::string_view queueingFailureText =
      "Could not queue automatic data. Local app work is unaffected.";
  static constexpr std::size_t choiceBufferLimit = 100;
  static constexpr std::chrono::seconds choiceBufferAge{600};

  static constexpr std::size_t sessionHistoryLimit = 50;
  // The user-defaults key of the install record {"version", "build"}.
  static constexpr std::string_view installRecordKey = "beaconry.lifecycle.v1";

  struct SessionStart {
    Uuid id;
    Date startedAt;
    friend bool operator==(const SessionStart&, const SessionStart&) = default;
  };

  struct BufferedEvent {
    TelemetryEvent event;
    // When it entered the buffer.
    Date at;
  };

  explicit SessionAnalytics(AnalyticsSetup setup);
  // Leaves the activity source without this object's observers; records nothing.
  ~SessionAnalytics();
  SessionAnalytics(const SessionAnalytics&) = delete;
  SessionAnalytics& operator=(const SessionAnalytics&) = delete;

  // A caller's event: dropped when `at` is more than 7 days old, moved to now when more than 300 s
  // ahead, sampled when `sampleRate` is below 1 (NaN keeps every event), then numbered and buffered or
  // chained. Reports nothing; an invalid event only sets the failure text.
  void capture(std::string_view name, PropertyMap properties, EventCategory category,
               std::optional<Date> at = std::nullopt, double sampleRate = 1.0);
  // "app.ready" with the stage as a token and the milliseconds since `launchedAt`.
  void markReady(std::string_view stage);
  // Hands the buffered events of the categories `preferences` switches on to the client, in capture
  // order, and empties the buffer. Called once a choice is applied.
  void replayChoiceBuffer(const CollectionPreferences& preferences);

  // The SDK's own entry: numbers the event within the session, then buffers or chains it.
  void enqueue(EventBuilder build);
  // An event of the SDK's own, timed now and never sampled, through enqueue.
  void enqueueNow(std::string_view name, PropertyMap properties, EventCategory category,
                  PropertyMap structured = {});
  CollectionChain& chain() { return *chain_; }

  // Capture operations. Exception entries, device state, the accepted time, context and session id are
  // taken at the call; the events are built later (on the chain's thread) over those copies. Invalid
  // input only sets the failure text.

  // "$screen" with "$screen_name" cut to 200 characters; never refused for its length.
  void screen(std::string_view name, PropertyMap properties = {});
  // "$exception" at level "error" for a named operation that failed; "operation" is its token.
  [[gnu::noinline]] void captureFailure(std::string_view operation, const CapturedError& error,
                                        PropertyMap properties = {});
  [[gnu::noinline]] void captureError(const CapturedError& error, PropertyMap properties = {});
  void captureAIGeneration(const AIGeneration& generation, PropertyMap properties, EventCategory category);
  void captureInference(const InferenceRun& run, PropertyMap properties, EventCategory category,
                        bool includeDeviceState, std::optional<Date> at = std::nullopt,
                        double sampleRate = 1.0);
  void alias(std::string_view alias);
  // "$set" with the three lists, each left out when empty; all keys checked before anything is made.
  void setPersonProperties(PropertyMap set, PropertyMap setOnce, std::vector<std::string> unset);
  // Person actions on the client, in chain order; the client's result is ignored, its failures set the
  // text. Without a client they do nothing.
  void identify(std::string distinctId, PropertyMap set = {}, PropertyMap setOnce = {});
  void registerProperties(PropertyMap properties, bool once);
  void unregister(std::string key);
  void resetUser();
  // Records one event after all earlier chained work and reports whether the client kept it: false
  // without a client, for a time over 7 days old, or when the client declines; the future holds
  // ClientError::invalidReport for an invalid event and any error of the client. No sequence number,
  // sampling, buffer, burst flush or failure text.
  std::future<bool> captureDurably(std::string_view name, PropertyMap properties, EventCategory category,
                                   std::optional<Date> at = std::nullopt);

  // Surveys and promotions. The checks come first and throw ClientError::invalidReport with nothing
  // chained, also without a client; then each call returns at once.

  // Whether the survey and promotion fetches may ask the client: a choice with usage on, and a client.
  bool mayFetchOffers() const;
  // Survey events are chained directly; the survey is marked once the client kept the event.
  void surveyShown(const Survey& survey);
  void surveyDismissed(const Survey& survey, const std::optional<std::string>& questionId = std::nullopt);
  // Throws for a question id not in the survey or an answer the question does not accept.
  void surveyResponded(const Survey& survey, std::string_view questionId, const SurveyResponse& response);
  // Promotion events go through enqueue; their properties are structured. Absent ids mean every item.
  void promoShown(const PromoPanel& panel,
                  const std::optional<std::vector<std::string>>& itemIds = std::nullopt);
  void promoClicked(const PromoPanel& panel, const PromoItem& item);

  // Crashes, hangs and metrics.

  // The user-defaults key of the remembered crash times (seconds since 1970, at most 20).
  static constexpr std::string_view crashTimesKey = "beaconry.crashes.v1";
  static constexpr std::size_t rememberedCrashLimit = 20;

  // Collects earlier runs' crashes, remembers their times, delivers them, arms this run's capture and
  // subscribes to crash diagnostics (whose reports within 600 s of a remembered time are dropped).
  // Nothing without a client.
  void startCrashReporting();
  void rememberCrashes(const std::vector<CrashReport>& reports);
  // Kept on disk while the options keep crashes and diagnostics are not chosen; else one event each.
  void deliverCrashes(const std::vector<CrashReport>& reports);
  // "$exception" at level "fatal" at the crash's time, in the crashed session, with the crashed run's
  // version and build.
  void enqueueCrash(const CrashReport& report);
  // Subscribes to metrics and hangs and starts the hang detector; once. Nothing without a client.
  void startMetrics();
  // "$exception" at level "warning" for a hang of `milliseconds` in the current session.
  void enqueueHang(double milliseconds, BeaconryValue::Array frames);
  std::filesystem::path crashDirectory() const { return setup_.dataDirectory / "crashes"; }

  // Device profile and spool.

  // The session's profile: the process-wide one with the options' GPU working set, made on first read.
  const DeviceProfile& deviceProfile();
  // Sends the profile as person properties when the mode says so, and measures the GPU working set
  // when none is known (the result lands on the main thread; with events attached, the client's device
  // properties are replaced through the chain). Nothing with the mode off or without a client.
  void startDeviceProfile();
  std::filesystem::path spoolDirectory() const { return setup_.dataDirectory / "spool"; }
  // Drains the spool into the client after all earlier chained work, each event given the session of
  // its time from the history as it stands now. Without a client: an empty result at once.
  std::future<SpoolReader::Result> drainSpool();

  // Sessions and lifecycle. observeForeground registers on the activity source; its handlers hold this
  // object weakly. stopAnalytics removes them and, with the foreground option, ends the foreground
  // session once more (also after a resign: the second "$session_end" then counts from the last
  // activation).
  void observeForeground();
  void rotateSessionIfIdle(Date now);
  void endForegroundSession();
  void stopAnalytics();
  // "$app_installed" or "$app_updated" once per version and build, when started, with the installs
  // option, usage chosen and a client.
  void recordInstallOrUpdate();
  void setAnalyticsStarted(bool started) { analyticsStarted_ = started; }
  bool analyticsStarted() const { return analyticsStarted_; }
  const std::vector<SessionStart>& sessionHistory() const { return sessionHistory_; }
  // The owner's start may move the first session's start earlier (to the process start).
  void setFirstSessionStart(Date startedAt);
  std::optional<Date> inactiveSince() const { return inactiveSince_; }
  Date activeSince() const { return activeSince_; }

  // Aggregates: samples kept in memory, drained into one summary event per series by emitAggregates
  // (the owner's flush and stop call it).
  void aggregate(std::string_view name, double value, PropertyMap properties, EventCategory category);
  void emitAggregates();
  const Aggregator& aggregator() const { return aggregator_; }

  // Runs `operation` here, on the calling (main) thread, and records its duration and outcome ("success",
  // "cancelled" for the SDK's cancellation error, else "failure") under `name`. Returns the result, or
  // rethrows the same exception after the event.
  template <class Operation>
  std::invoke_result_t<Operation&> timed(std::string_view name, PropertyMap properties,
                                         EventCategory category, Operation&& operation) {
    const BeaconryTimer timer(*setup_.clock);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Operation&>>) {
        operation();
        recordTiming(name, std::move(properties), category, timer, "success");
      } else {
        auto result = operation();
        recordTiming(name, std::move(properties), category, timer, "success");
        return result;
      }
    } catch (...) {
      recordTiming(name, std::move(properties), category, timer,
                   isCancellation(std::current_exception()) ? "cancelled" : "failure");
      throw;
    }
  }

  const Uuid& sessionId() const { return sessionId_; }
  std::int64_t sessionSequence() const { return sessionSequence_; }
  const std::deque<BufferedEvent>& choiceBuffer() const { return choiceBuffer_; }
  Date launchedAt() const { return launchedAt_; }
  void setLaunchedAt(Date launchedAt) { launchedAt_ = launchedAt; }
  const std::shared_ptr<TelemetryClient>& client() const { return chain_->client(); }
  const AnalyticsSetup& setup() const { return setup_; }

 private:
  CollectionPreferences currentPreferences() const;
  // A builder over copies of everything the event needs, taken now.
  EventBuilder builder(std::string_view name, PropertyMap properties, EventCategory category, Date at,
                       PropertyMap structured) const;
  // A builder that reads the clock when it runs: "now" is when the event is built.
  EventBuilder builderTimedAtBuild(std::string_view name, PropertyMap properties, EventCategory category,
                                   PropertyMap structured) const;
  // Draws for a rate below 1; false when the event is sampled out, else "$sample_rate" is set.
  bool keepSample(PropertyMap& properties, double sampleRate);
  void bufferBeforeChoice(TelemetryEvent event);
  bool bufferedYoungEnough(const BufferedEvent& entry, Date now) const;
  void applyGpuWorkingSet(double gigabytes);
  DiagnosticSource& diagnostics() const;
  void deliverSystemCrashes(std::vector<CrashReport> reports);
  void becameActive();
  void resignedActive();
  ApplicationActivity& activity() const;
  void recordSurvey(std::string_view name, const Survey& survey, PropertyMap properties, bool responded);
  void recordTiming(std::string_view name, PropertyMap properties, EventCategory category,
                    const BeaconryTimer& timer, std::string_view outcome);
  static bool isCancellation(const std::exception_ptr& error);

  const AnalyticsSetup setup_;
  // Alive while this object is; posted failure texts check it on the main thread.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Uuid sessionId_;
  std::int64_t sessionSequence_ = 0;
  std::deque<BufferedEvent> choiceBuffer_;
  Date launchedAt_;
  std::vector<SessionStart> sessionHistory_;
  std::optional<Date> inactiveSince_;
  Date activeSince_;
  std::vector<ApplicationActivity::Token> lifecycleObservers_;
  bool analyticsStarted_ = false;
  Aggregator aggregator_;
  std::optional<DeviceProfile> deviceProfile_;
  std::unique_ptr<MetricKitCrashes> metricKit_;
  std::unique_ptr<MetricKitMetrics> metricKitMetrics_;
  std::unique_ptr<HangDetector> hangDetector_;
  std::unique_ptr<CollectionChain> chain_;
};

// The session a spooled event of time `at` belongs to: the newest entry of `history` (oldest first)
// started at or before `at`, else the oldest entry; nothing for an empty history.
std::optional<Uuid> resolveSession(const std::vector<SessionAnalytics::SessionStart>& history, Date at);

// A screen of a view without a toolkit: each appearance records "$screen" as screen(name) does, with
// the session current then. Holds the session strongly for its own life.
class BeaconryScreen {
 public:
  BeaconryScreen(std::string name, std::shared_ptr<SessionAnalytics> session)
      : name_(std::move(name)), session_(std::move(session)) {}
  // Called on the main thread each time the view comes on screen.
  void appeared() {
    if (session_) session_->screen(name_);
  }

 private:
  std::string name_;
  std::shared_ptr<SessionAnalytics> session_;
};

}  // namespace beaconry
