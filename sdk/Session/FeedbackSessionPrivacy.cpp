// The person's actions on the installation's data (reset, delete, export) and durable recording.
#include <utility>

#include "Feedback/InstallationActions.h"
#include "Feedback/StatusSentences.h"
#include "Session/FeedbackSession.h"

namespace beaconry {

Task<> FeedbackSession::afterCollectionTask([[maybe_unused]] TaskContext context) {
  if (!hasCollectionTask_) co_return;
  auto earlier = analytics_->chain().barrier();
  co_await std::move(earlier);
}

Task<> FeedbackSession::recordDurably(NativeEvent event) {
  return recordDurably(taskContext(), std::move(event));
}

Task<> FeedbackSession::recordDurably(TaskContext context, NativeEvent event) {
  auto waiting = afterCollectionTask(context);
  co_await waiting;
  if (!collector_) co_return;
  auto converted = durableEvent(event, context_, sessionId(), host_.clock->now());
  auto store = [collector = collector_, converted = std::move(converted)] { collector->record(converted); };
  co_await offload(store);
}

Task<> FeedbackSession::resetInstallation() { return resetInstallation(taskContext()); }

Task<> FeedbackSession::resetInstallation(TaskContext context) {
  auto waiting = afterCollectionTask(context);
  co_await waiting;
  bool reset = true;
  if (collector_) {
    auto call = [collector = collector_] { return resetInstallationIdentity(*collector); };
    reset = co_await offload(call);
  }
  if (reset) {
    sessionReported_ = false;
    startupReported_ = false;
    collectionStatus.set(std::string(sentences::identityReset));
  } else {
    collectionStatus.set(std::string(sentences::identityNotRevoked));
  }
  auto refreshing = refreshQueueStatus(context);
  co_await refreshing;
}

Task<> FeedbackSession::deleteInstallationData() { return deleteInstallationData(taskContext()); }

Task<> FeedbackSession::deleteInstallationData(TaskContext context) {
  if (!collector_ || privacyBusy.get()) co_return;
  privacyBusy.set(true);
  auto choice = preferences();
  choice.usage = false;
  choice.diagnostics = false;
  choice.hasChosen = true;
  preferences_.set(choice);
  preferencesAreDefault.set(false);
  savePreferences();
  updateCollection();
  auto waiting = afterCollectionTask(context);
  co_await waiting;

  auto call = [collector = collector_, feedback = client_, appContext = context_] {
    return deleteInstallation(*collector, feedback.get(), appContext);
  };
  const auto outcome = co_await offload(call);
  if (outcome.deleted) {
    deletionPending.set(false);
    sessionReported_ = false;
    startupReported_ = false;
    auto reloading = reload(context);
    co_await reloading;
    privacyStatus.set(std::string(sentences::remoteDataDeleted));
  } else {
    deletionPending.set(outcome.markerKept);
    privacyStatus.set(std::string(sentences::deletionFailed(outcome.markerKept)));
  }
  auto refreshing = refreshQueueStatus(context);
  co_await refreshing;
  privacyBusy.set(false);
}

Task<> FeedbackSession::exportInstallationData(std::filesystem::path destination) {
  return exportInstallationData(taskContext(), std::move(destination));
}

Task<> FeedbackSession::exportInstallationData(TaskContext context, std::filesystem::path destination) {
  if (!collector_ || privacyBusy.get()) co_return;
  privacyBusy.set(true);
  auto waiting = afterCollectionTask(context);
  co_await waiting;
  auto call = [collector = collector_, destination] { return exportInstallation(*collector, destination); };
  const bool saved = co_await offload(call);
  privacyStatus.set(std::string(saved ? sentences::exportSaved : sentences::exportFailed));
  privacyBusy.set(false);
}

}  // namespace beaconry
