// What the SDK's views read of the session and ask of it, over the SDK or the stand-in.
#include "Beaconry/FeedbackSessionModel.h"

#include "Feedback/StatusSentences.h"

namespace zoetra {

namespace {

// Keeps the state that the feedback views show and signals its changes, and answers for a build
// without the SDK's configuration. Each setter goes through assign(), which stores a differing
// value before the signal is emitted, so a slot that reads the model back sees the new state. The
// unconfigured model copies the session's preferences when it is made and then follows them by
// subscription. Its requests start no work: they call their completion, if there is one, with an
// empty or negative answer before they return.
void finish(const FeedbackSessionModel::Done& done) {
  if (done) done();
}

// Whether `field` took a new value: views hear only real changes.
template <class T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

void FeedbackSessionModel::setBusy(bool busy) {
  if (assign(busy_, busy)) emit busyChanged(busy_);
}

void FeedbackSessionModel::setStatus(const QString& status) {
  if (assign(status_, status)) emit statusChanged(status_);
}

void FeedbackSessionModel::setPreferences(const beaconry::CollectionPreferences& preferences) {
  if (assign(preferences_, preferences)) emit preferencesChanged();
}

void FeedbackSessionModel::setPrivacyBusy(bool busy) {
  if (assign(privacyBusy_, busy)) emit privacyBusyChanged(privacyBusy_);
}

void FeedbackSessionModel::setPrivacyStatus(const QString& status) {
  if (assign(privacyStatus_, status)) emit privacyStatusChanged(privacyStatus_);
}

void FeedbackSessionModel::setDeletionPending(bool pending) {
  if (assign(deletionPending_, pending)) emit deletionPendingChanged(deletionPending_);
}

UnconfiguredFeedbackModel::UnconfiguredFeedbackModel(UnconfiguredSession& session,
                                                     beaconry::AppContext context, QObject* parent)
    : FeedbackSessionModel(parent), context_(std::move(context)) {
  FeedbackSessionModel::setPreferences(session.preferences());
  // The session tells its subscribers before it stores the new choice, so the value handed over is
  // used; asking session.preferences() here would still give the old one.
  subscription_ = session.subscribePreferences(
      [this](const beaconry::CollectionPreferences& told) { FeedbackSessionModel::setPreferences(told); });
}

void UnconfiguredFeedbackModel::submit(beaconry::FeedbackReport::Category, const QString&, const QString&,
                                       std::vector<beaconry::FeedbackAttachment>, bool,
                                       std::function<void(bool)> done) {
  // A string_view need not end in a null character, so its length is passed along. Submitting
  // again sets the same sentence and therefore emits no second statusChanged.
  const std::string_view sentence = beaconry::sentences::feedbackNotConfigured;
  setStatus(QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size())));
  // False tells the form not to clear itself, so what was typed stays.
  if (done) done(false);
}

void UnconfiguredFeedbackModel::retry(bool, Done done) { finish(done); }

void UnconfiguredFeedbackModel::exportInstallationData(const std::filesystem::path&, Done done) {
  finish(done);
}

void UnconfiguredFeedbackModel::deleteInstallationData(Done done) { finish(done); }

void UnconfiguredFeedbackModel::fetchPromos(PromosAnswer done) {
  if (done) done(std::nullopt);
}

void UnconfiguredFeedbackModel::fetchSurveys(SurveysAnswer done) {
  if (done) done({});
}

}  // namespace zoetra
