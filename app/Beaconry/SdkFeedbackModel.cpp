// The feedback and privacy model over the SDK's own session.
#include "Beaconry/SdkFeedbackModel.h"

#include "Beaconry/TaskEnds.h"

namespace zoetra {

namespace {

// Mirrors the SDK session's published values into the Qt model and turns its coroutine tasks into
// plain callbacks. Values flow from the session to the model: the constructor copies the current
// ones, then subscriptions pass later changes to the base class's setters. Requests flow the other
// way: a method starts a session task and hands it to whenEnded or whenAnswered, which call back
// once on the session's executor.
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

SdkFeedbackModel::SdkFeedbackModel(beaconry::FeedbackSession& session, beaconry::MainExecutor& executor,
                                   QObject* parent)
    : FeedbackSessionModel(parent), session_(session), executor_(executor) {
  // The current values are copied first, so the model is filled even if the session never
  // announces a change.
  setBusy(session_.busy.get());
  setStatus(text(session_.status.get()));
  FeedbackSessionModel::setPreferences(session_.preferences());
  setPrivacyBusy(session_.privacyBusy.get());
  setPrivacyStatus(text(session_.privacyStatus.get()));
  setDeletionPending(session_.deletionPending.get());

  // The callbacks capture this, so none may run once the model is gone; keeping the subscriptions
  // as members ties them to its lifetime.
  busy_ = session_.busy.subscribe([this](const bool& told) { setBusy(told); });
  status_ = session_.status.subscribe([this](const std::string& told) { setStatus(text(told)); });
  preferences_ = session_.subscribePreferences(
      [this](const beaconry::CollectionPreferences& told) { FeedbackSessionModel::setPreferences(told); });
  privacyBusy_ = session_.privacyBusy.subscribe([this](const bool& told) { setPrivacyBusy(told); });
  privacyStatus_ =
      session_.privacyStatus.subscribe([this](const std::string& told) { setPrivacyStatus(text(told)); });
  deletionPending_ =
      session_.deletionPending.subscribe([this](const bool& told) { setDeletionPending(told); });
}

// Retry, export and deletion all finish here. `done` may be empty, and it runs after a failure
// just as after a success.
void SdkFeedbackModel::ended(beaconry::Task<> task, Done done) {
  // The outcome is in the published state; the caller only learns that the work is over.
  whenEnded(on(executor_), std::move(task), [done = std::move(done)](std::exception_ptr) {
    if (done) done();
  });
}

void SdkFeedbackModel::submit(beaconry::FeedbackReport::Category category, const QString& message,
                              const QString& contact, std::vector<beaconry::FeedbackAttachment> attachments,
                              bool includeActivity, std::function<void(bool)> done) {
  auto task = session_.submit(category, message.toStdString(), contact.toStdString(), std::move(attachments),
                              includeActivity);
  // whenAnswered calls its callback unchecked, so the wrapper guards against an empty `done`. A
  // task that throws answers false, the same as a refused report.
  whenAnswered<bool>(
      on(executor_), std::move(task),
      [done = std::move(done)](bool accepted) {
        if (done) done(accepted);
      },
      false);
}

void SdkFeedbackModel::retry(bool manual, Done done) { ended(session_.retry(manual), std::move(done)); }

void SdkFeedbackModel::exportInstallationData(const std::filesystem::path& destination, Done done) {
  ended(session_.exportInstallationData(destination), std::move(done));
}

void SdkFeedbackModel::deleteInstallationData(Done done) {
  ended(session_.deleteInstallationData(), std::move(done));
}

void SdkFeedbackModel::fetchPromos(PromosAnswer done) {
  // The fetch still runs without a caller's callback; a do-nothing one takes the answer, since
  // calling an empty std::function throws.
  if (!done) done = [](std::optional<beaconry::PromoPanel>) {};
  whenAnswered<std::optional<beaconry::PromoPanel>>(on(executor_), session_.fetchPromos(), std::move(done),
                                                    std::nullopt);
}

void SdkFeedbackModel::fetchSurveys(SurveysAnswer done) {
  if (!done) done = [](std::vector<beaconry::Survey>) {};
  // A failed fetch answers with an empty list, so the caller cannot tell it from having no
  // surveys.
  whenAnswered<std::vector<beaconry::Survey>>(on(executor_), session_.fetchSurveys(), std::move(done), {});
}

}  // namespace zoetra
