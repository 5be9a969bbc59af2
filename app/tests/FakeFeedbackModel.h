// A feedback and privacy model for view tests: its state is set by the test, and every operation is
// recorded with its completion, which the test calls when it wants the operation to end.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "Integration/FeedbackSessionModel.h"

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
};

}  // namespace zoetra
