// SdkFeedbackModel: the feedback and privacy model over the SDK's own session.
#pragma once

#include <memory>
#include <vector>

#include "Analytics/MainExecutor.h"
#include "Beaconry/FeedbackSessionModel.h"
#include "Session/FeedbackSession.h"

namespace zoetra {

// Follows the session's published state and starts its tasks; each completion runs on the session's
// executor when the task ends. The session and the executor outlive the model.
class SdkFeedbackModel final : public FeedbackSessionModel {
  Q_OBJECT

 public:
  SdkFeedbackModel(beaconry::FeedbackSession& session, beaconry::MainExecutor& executor,
                   QObject* parent = nullptr);

  bool isConfigured() const override { return session_.isConfigured(); }
  const beaconry::AppContext& context() const override { return session_.context(); }
  void submit(beaconry::FeedbackReport::Category category, const QString& message, const QString& contact,
              std::vector<beaconry::FeedbackAttachment> attachments, bool includeActivity,
              std::function<void(bool)> done) override;
  void retry(bool manual, Done done) override;
  void exportInstallationData(const std::filesystem::path& destination, Done done) override;
  void deleteInstallationData(Done done) override;
  void fetchPromos(PromosAnswer done) override;
  void fetchSurveys(SurveysAnswer done) override;
  void promoShown(const beaconry::PromoPanel& panel, const std::vector<std::string>& itemIds) override {
    session_.promoShown(panel, itemIds);
  }
  void promoClicked(const beaconry::PromoPanel& panel, const beaconry::PromoItem& item) override {
    session_.promoClicked(panel, item);
  }
  void surveyShown(const beaconry::Survey& survey) override { session_.surveyShown(survey); }
  void surveyResponded(const beaconry::Survey& survey, const std::string& questionId,
                       const beaconry::SurveyResponse& response) override {
    session_.surveyResponded(survey, questionId, response);
  }
  void surveyDismissed(const beaconry::Survey& survey, const std::string& questionId) override {
    session_.surveyDismissed(survey, questionId);
  }

 private:
  void ended(beaconry::Task<> task, Done done);

  beaconry::FeedbackSession& session_;
  beaconry::MainExecutor& executor_;
  // The session tells before it stores: each keeps the told value rather than reading the session.
  beaconry::Published<bool>::Subscription busy_;
  beaconry::Published<std::string>::Subscription status_;
  beaconry::Published<beaconry::CollectionPreferences>::Subscription preferences_;
  beaconry::Published<bool>::Subscription privacyBusy_;
  beaconry::Published<std::string>::Subscription privacyStatus_;
  beaconry::Published<bool>::Subscription deletionPending_;
};

}  // namespace zoetra
