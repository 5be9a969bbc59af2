// The session's sharing switch: the person's collection choice saved and applied, and the events
// recorded under it.
//
// Coroutines here never build a temporary with a destructor in a co_await expression (see
// Host/Task.h): calls and futures are named first. They catch std::exception only, so an owner gone
// (which is no std::exception) always ends the task before it touches this object again.
#include "Crash/CrashReporter.h"
#include "Session/FeedbackSession.h"

namespace beaconry {

namespace {

constexpr std::string_view enabledText = "Selected collection is enabled.";
constexpr std::string_view clearedText = "Automatic collection is off. Unsent automatic data was cleared.";
constexpr std::string_view applyFailedText = "Could not update local automatic-data storage.";

}  // namespace

void FeedbackSession::setPreferences(CollectionPreferences preferences) {
  preferences_.set(preferences);
  preferencesAreDefault.set(false);
  savePreferences();
  updateCollection();
}

void FeedbackSession::savePreferences() {
  if (!defaults_) return;
  try {
    defaults_->set(preferencesKey, DefaultsData(encodePreferences(preferences())));
  } catch (const std::exception&) {
    // The earlier stored value stays.
  }
}

void FeedbackSession::updateCollection() {
  if (!collector_) return;
  const CollectionPreferences choice = preferences();
  hasCollectionTask_ = true;
  auto apply = [choice](TelemetryClient& client) { client.apply(choice); };
  applied(taskContext(), analytics_->chain().submit(apply), choice, ++latestChoice_);

  if (choice.hasChosen) {
    analytics_->replayChoiceBuffer(choice);
    if (choice.diagnostics && options_.keepCrashesUntilChoice) {
      for (const auto& report : CrashReporter::takeKept(analytics_->crashDirectory(), host_.clock->now())) {
        analytics_->enqueueCrash(report);
      }
    }
  }
  if (!choice.usage && !choice.diagnostics) forgetActivityLinks();
  if (choice.hasChosen && choice.diagnostics && !startupReported_) {
    startupReported_ = true;
    record(NativeEvent(NativeEvent::Startup{startupMilliseconds_, EventOutcome::success}));
  }
  if (choice.hasChosen && choice.usage && !sessionReported_) {
    sessionReported_ = true;
    record(NativeEvent(NativeEvent::SessionStarted{}));
  }
  analytics_->recordInstallOrUpdate();
}

Task<> FeedbackSession::applied(TaskContext context, std::future<void> done, CollectionPreferences choice,
                                std::uint64_t generation) {
  bool ok = true;
  try {
    co_await std::move(done);
  } catch (const std::exception&) {
    ok = false;
  }
  // An older choice resuming late would show a text the collection no longer follows; the newer
  // choice's own apply sets the text and counts the queue.
  if (generation != latestChoice_) co_return;
  if (!ok) {
    collectionStatus.set(std::string(applyFailedText));
  } else if (choice.hasChosen && (choice.usage || choice.diagnostics)) {
    collectionStatus.set(std::string(enabledText));
  } else {
    collectionStatus.set(std::string(clearedText));
  }
  Task<> refreshing = refreshQueueStatus(context);
  co_await std::move(refreshing);
}

void FeedbackSession::record(const NativeEvent& event) {
  if (!collector_) return;
  TelemetryEvent built(event, context_, sessionId(), host_.clock->now(), EventSources{host_.random, &host_});
  hasCollectionTask_ = true;
  auto store = [built](TelemetryClient& client) { return client.record(built); };
  recorded(taskContext(), analytics_->chain().submit(store));
}

Task<> FeedbackSession::recorded(TaskContext context, std::future<bool> done) {
  try {
    co_await std::move(done);
  } catch (const std::exception&) {
    collectionStatus.set(std::string(SessionAnalytics::queueingFailureText));
  }
  Task<> refreshing = refreshQueueStatus(context);
  co_await std::move(refreshing);
}

}  // namespace beaconry
