// FeedbackSessionModel: what the feedback form and the data controls show of the SDK's session and
// what they ask of it, over the SDK's own session or over the unconfigured stand-in.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Client/CollectionPreferences.h"
#include "Feedback/FeedbackAttachment.h"
#include "Integration/BeaconrySession.h"
#include "Models/AppContext.h"
#include "Models/FeedbackRecords.h"

namespace zoetra {

// Main thread only. The published state changes through the protected setters, which signal only
// real changes; every operation ends by calling its completion once on the main thread (at once when
// there is nothing to wait for). A completion may outlive its caller: callers guard what they capture.
class FeedbackSessionModel : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;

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
// busy; a submission only says that feedback is not configured; the privacy actions do nothing. The
// sharing choice is the stand-in session's, which outlives the model.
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

 private:
  beaconry::AppContext context_;
  beaconry::Published<beaconry::CollectionPreferences>::Subscription subscription_;
};

}  // namespace zoetra
