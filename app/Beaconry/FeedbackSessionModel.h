// FeedbackSessionModel: what the feedback form, the data controls, the survey card and the
// promotion panel show of the SDK's session and what they ask of it, over the SDK's own session or
// over the unconfigured stand-in.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Beaconry/BeaconrySession.h"
#include "Client/CollectionPreferences.h"
#include "Feedback/FeedbackAttachment.h"
#include "Models/AppContext.h"
#include "Models/FeedbackRecords.h"
#include "Promos/Promos.h"
#include "Surveys/Surveys.h"

namespace zoetra {

// Main thread only. The published state changes through the protected setters, which signal only
// real changes; every operation ends by calling its completion once on the main thread (at once when
// there is nothing to wait for). A completion may outlive its caller: callers guard what they capture.
class FeedbackSessionModel : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;
  using PromosAnswer = std::function<void(std::optional<beaconry::PromoPanel>)>;
  using SurveysAnswer = std::function<void(std::vector<beaconry::Survey>)>;

  bool busy() const { return busy_; }
  const QString& status() const { return status_; }
  const beaconry::CollectionPreferences& preferences() const { return preferences_; }
  // Usage or diagnostics sharing is on.
  bool sharingOn() const { return preferences_.usage || preferences_.diagnostics; }
  bool privacyBusy() const { return privacyBusy_; }
  const QString& privacyStatus() const { return privacyStatus_; }
  bool deletionPending() const { return deletionPending_; }

  // Fixed for the model's life.
  virtual bool isConfigured() const = 0;
  virtual const beaconry::AppContext& context() const = 0;

  // Builds, stores and sends one report; `done` gets whether the form may clear itself. The message
  // and contact go as typed: trimming and every limit are the session's.
  virtual void submit(beaconry::FeedbackReport::Category category, const QString& message,
                      const QString& contact, std::vector<beaconry::FeedbackAttachment> attachments,
                      bool includeActivity, std::function<void(bool)> done) = 0;
  // Retries pending reports; `manual` false is the automatic retry.
  virtual void retry(bool manual, Done done) = 0;
  virtual void exportInstallationData(const std::filesystem::path& destination, Done done) = 0;
  virtual void deleteInstallationData(Done done) = 0;

  // What the service offers this installation now: nothing before a choice with usage on, in an
  // unconfigured build, or when the fetch fails.
  virtual void fetchPromos(PromosAnswer done) = 0;
  virtual void fetchSurveys(SurveysAnswer done) = 0;
  // Reports, at once. Those that may fail throw what the session throws: ids or an answer the
  // session does not accept.
  virtual void promoShown(const beaconry::PromoPanel& panel, const std::vector<std::string>& itemIds) = 0;
  virtual void promoClicked(const beaconry::PromoPanel& panel, const beaconry::PromoItem& item) = 0;
  virtual void surveyShown(const beaconry::Survey& survey) = 0;
  virtual void surveyResponded(const beaconry::Survey& survey, const std::string& questionId,
                               const beaconry::SurveyResponse& response) = 0;
  virtual void surveyDismissed(const beaconry::Survey& survey, const std::string& questionId) = 0;

 signals:
  void busyChanged(bool busy);
  void statusChanged(const QString& status);
  void preferencesChanged();
  void privacyBusyChanged(bool busy);
  void privacyStatusChanged(const QString& status);
  void deletionPendingChanged(bool pending);

 protected:
  explicit FeedbackSessionModel(QObject* parent = nullptr) : QObject(parent) {}

  void setBusy(bool busy);
  void setStatus(const QString& status);
  void setPreferences(const beaconry::CollectionPreferences& preferences);
  void setPrivacyBusy(bool busy);
  void setPrivacyStatus(const QString& status);
  void setDeletionPending(bool pending);

 private:
  bool busy_ = false;
  QString status_;
  beaconry::CollectionPreferences preferences_;
  bool privacyBusy_ = false;
  QString privacyStatus_;
  bool deletionPending_ = false;
};

// The model of a build whose SDK is not configured: the answers the SDK's session gives then. Never
// busy; a submission only says that feedback is not configured; the privacy actions and the reports
// do nothing and nothing is ever offered. The sharing choice is the stand-in session's, which
// outlives the model.
class UnconfiguredFeedbackModel final : public FeedbackSessionModel {
  Q_OBJECT

 public:
  UnconfiguredFeedbackModel(UnconfiguredSession& session, beaconry::AppContext context,
                            QObject* parent = nullptr);

  bool isConfigured() const override { return false; }
  const beaconry::AppContext& context() const override { return context_; }
  void submit(beaconry::FeedbackReport::Category category, const QString& message, const QString& contact,
              std::vector<beaconry::FeedbackAttachment> attachments, bool includeActivity,
              std::function<void(bool)> done) override;
  void retry(bool manual, Done done) override;
  void exportInstallationData(const std::filesystem::path& destination, Done done) override;
  void deleteInstallationData(Done done) override;
  void fetchPromos(PromosAnswer done) override;
  void fetchSurveys(SurveysAnswer done) override;
  void promoShown(const beaconry::PromoPanel&, const std::vector<std::string>&) override {}
  void promoClicked(const beaconry::PromoPanel&, const beaconry::PromoItem&) override {}
  void surveyShown(const beaconry::Survey&) override {}
  void surveyResponded(const beaconry::Survey&, const std::string&,
                       const beaconry::SurveyResponse&) override {}
  void surveyDismissed(const beaconry::Survey&, const std::string&) override {}

 private:
  beaconry::AppContext context_;
  beaconry::Published<beaconry::CollectionPreferences>::Subscription subscription_;
};

}  // namespace zoetra
