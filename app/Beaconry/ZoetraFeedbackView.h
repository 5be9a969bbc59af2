// ZoetraFeedbackView: the form of the feedback window: the kind of report, the message, a reply
// address, reviewed diagnostics, the activity link and the send button with the session's status.
#pragma once

#include <QList>
#include <QWidget>
#include <vector>

#include "Feedback/FeedbackAttachment.h"

class QHBoxLayout;

namespace zoetra {

class FeedbackSessionModel;
class GBadge;
class GButton;
class GCheckbox;
class GSegmented;
class GStatusLine;
class GTextEditor;
class GTextField;

// Shows and drives the model, which outlives the view; builds no report itself. Main thread.
class ZoetraFeedbackView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int maximumAttachments = 3;

  explicit ZoetraFeedbackView(FeedbackSessionModel& model, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {520, 560}; }

  // The fields as they stand.
  bool bug() const { return bug_; }
  const QString& message() const { return message_; }
  const QString& contact() const { return contact_; }
  const std::vector<beaconry::FeedbackAttachment>& attachments() const { return attachments_; }
  bool includeActivity() const { return includeActivity_; }

  GSegmented& kindControl() const { return *kind_; }
  GTextEditor& messageEditor() const { return *messageEditor_; }
  GTextField& contactField() const { return *contactField_; }
  GCheckbox& activityBox() const { return *activityBox_; }
  GStatusLine& activityNote() const { return *activityNote_; }
  GButton& diagnosticsButton() const { return *diagnosticsButton_; }
  const QList<GBadge*>& badges() const { return badges_; }
  GButton& sendButton() const { return *sendButton_; }
  // Hidden while there is nothing to say.
  GStatusLine& statusLine() const { return *statusLine_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* makeContent();
  void addDiagnostics();
  void send();
  void clearSent();
  void refresh();

  FeedbackSessionModel& model_;
  bool bug_ = false;
  QString message_;
  QString contact_;
  std::vector<beaconry::FeedbackAttachment> attachments_;
  bool includeActivity_ = false;

  GSegmented* kind_ = nullptr;
  GTextEditor* messageEditor_ = nullptr;
  GTextField* contactField_ = nullptr;
  GCheckbox* activityBox_ = nullptr;
  GStatusLine* activityNote_ = nullptr;
  GButton* diagnosticsButton_ = nullptr;
  QHBoxLayout* attachmentRow_ = nullptr;
  QList<GBadge*> badges_;
  GButton* sendButton_ = nullptr;
  GStatusLine* statusLine_ = nullptr;
};

}  // namespace zoetra
