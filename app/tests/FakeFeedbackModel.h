// A feedback and privacy model for view tests: its state is set by the test, and every operation is
// recorded with its completion, which the test calls when it wants the operation to end. Fetches
// answer at once with the set offers unless the test holds them.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Beaconry/FeedbackSessionModel.h"

namespace zoetra {

class FakeFeedbackModel final : public FeedbackSessionModel {
 public:
  struct Submission {
    beaconry::FeedbackReport::Category category;
    QString message;
    QString contact;
    std::vector<beaconry::FeedbackAttachment> attachments;
    bool includeActivity;
    std::function<void(bool)> done;
  };

  // Fixed for the model's life, like the session's: set before a view is made.
  bool configured;
  beaconry::AppContext appContext{"1.4", "140", "x86_64", "12.5"};
  std::vector<Submission> submissions;
  std::vector<bool> retries;  // each retry's `manual`
  std::vector<std::filesystem::path> exports;
  int deletions = 0;

  // What the fetches answer; held fetches wait for the test to answer them.
  std::optional<beaconry::PromoPanel> promos;
  std::vector<beaconry::Survey> surveys;
  bool holdFetches = false;
  std::vector<PromosAnswer> heldPromoFetches;
  std::vector<SurveysAnswer> heldSurveyFetches;
  int promoFetches = 0;
  int surveyFetches = 0;
  // Every report in call order, as "promoShown panel [a,b]", "surveyResponded s q text: a " ...
  std::vector<std::string> reports;
  // The reports that may fail do, after they are recorded.
  bool reportsFail = false;

  using FeedbackSessionModel::setBusy;
  using FeedbackSessionModel::setDeletionPending;
  using FeedbackSessionModel::setPreferences;
  using FeedbackSessionModel::setPrivacyBusy;
  using FeedbackSessionModel::setPrivacyStatus;
  using FeedbackSessionModel::setStatus;

  explicit FakeFeedbackModel(bool configured = true) : configured(configured) { setSharing(true, true); }

  void setSharing(bool usage, bool diagnostics) {
    setPreferences(
        {.usage = usage, .diagnostics = diagnostics, .automaticUpdates = false, .hasChosen = true});
  }

  bool isConfigured() const override { return configured; }
  const beaconry::AppContext& context() const override { return appContext; }
  void submit(beaconry::FeedbackReport::Category category, const QString& message, const QString& contact,
              std::vector<beaconry::FeedbackAttachment> attachments, bool includeActivity,
              std::function<void(bool)> done) override {
    submissions.push_back(
        {category, message, contact, std::move(attachments), includeActivity, std::move(done)});
  }
  void retry(bool manual, Done done) override {
    retries.push_back(manual);
    if (done) done();
  }
  void exportInstallationData(const std::filesystem::path& destination, Done done) override {
    exports.push_back(destination);
    if (done) done();
  }
  void deleteInstallationData(Done done) override {
    ++deletions;
    if (done) done();
  }

  void fetchPromos(PromosAnswer done) override {
    ++promoFetches;
    if (holdFetches) {
      heldPromoFetches.push_back(std::move(done));
    } else {
      done(promos);
    }
  }
  void fetchSurveys(SurveysAnswer done) override {
    ++surveyFetches;
    if (holdFetches) {
      heldSurveyFetches.push_back(std::move(done));
    } else {
      done(surveys);
    }
  }
  void promoShown(const beaconry::PromoPanel& panel, const std::vector<std::string>& itemIds) override {
    std::string ids;
    for (const std::string& id : itemIds) ids += (ids.empty() ? "" : ",") + id;
    record("promoShown " + panel.id + " [" + ids + "]", true);
  }
  void promoClicked(const beaconry::PromoPanel& panel, const beaconry::PromoItem& item) override {
    record("promoClicked " + panel.id + " " + item.id, true);
  }
  void surveyShown(const beaconry::Survey& survey) override { record("surveyShown " + survey.id, false); }
  void surveyResponded(const beaconry::Survey& survey, const std::string& questionId,
                       const beaconry::SurveyResponse& response) override {
    record("surveyResponded " + survey.id + " " + questionId + " " + describe(response), true);
  }
  void surveyDismissed(const beaconry::Survey& survey, const std::string& questionId) override {
    record("surveyDismissed " + survey.id + " " + questionId, false);
  }

  static std::string describe(const beaconry::SurveyResponse& response) {
    return std::visit(
        [](const auto& answer) -> std::string {
          using T = std::decay_t<decltype(answer)>;
          if constexpr (std::is_same_v<T, beaconry::SurveyResponse::Rating>) {
            return "rating:" + std::to_string(answer.value);
          } else if constexpr (std::is_same_v<T, beaconry::SurveyResponse::Choice>) {
            return "choice:" + answer.value;
          } else if constexpr (std::is_same_v<T, beaconry::SurveyResponse::Choices>) {
            std::string all;
            for (const std::string& value : answer.values) all += (all.empty() ? "" : ",") + value;
            return "choices:" + all;
          } else {
            return "text:" + answer.value;
          }
        },
        response.answer);
  }

 private:
  void record(std::string report, bool mayFail) {
    reports.push_back(std::move(report));
    if (mayFail && reportsFail) throw std::runtime_error("refused by the fake session");
  }
};

}  // namespace zoetra
