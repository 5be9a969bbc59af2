// Exporting or deleting what this installation has sent, after a confirmation.
#include "Beaconry/ZoetraDataControls.h"

#include <QTimer>
#include <QUrl>

#include "Base/FilePanels.h"
#include "Beaconry/FeedbackSessionModel.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"

namespace zoetra {

namespace {

// Builds an inspector section with an export button, a delete button and a status line, and keeps
// them in step with the feedback model. Export first goes through a save panel and deletion
// through a confirmation dialog; only then is the model asked. Neither request passes a
// completion: the outcome comes back through the model's change signals, which all lead to
// refresh. That method works out the enabled states and texts afresh from the model, so the
// section keeps no copy of them.
const QString kExplanation = QStringLiteral(
    "Export saves a private JSON Lines copy of what this computer has sent. Delete removes it from the "
    "service and turns sharing off.");
const QString kDialogTitle = QStringLiteral("Delete installation data?");
const QString kDialogMessage = QStringLiteral(
    "Sharing will turn off. This removes the events this computer sent and its local queue. Feedback you "
    "sent stays separate. If you're offline, deletion stays pending until you retry.");

}  // namespace

ZoetraDataControls::ZoetraDataControls(FeedbackSessionModel& model, QWidget* parent)
    : GInspectorSection(QStringLiteral("Your data"), QStringLiteral("shield-check"), parent), model_(model) {
  setObjectName(QStringLiteral("dataControls"));
  exportButton_ = new GButton(QStringLiteral("Export\u2026"), {}, GButtonRole::secondary, GButtonSize::small,
                              false, [this] { exportData(); });
  exportButton_->setAccessibleName(QStringLiteral("Export my installation data"));
  addContent(new GInspectorRow(QStringLiteral("Export"), exportButton_));

  // The handler reads confirmation_ when clicked, not when the button is made, so the presenter
  // can be created further down.
  deleteButton_ = new GButton(QStringLiteral("Delete\u2026"), {}, GButtonRole::danger, GButtonSize::small,
                              false, [this] { confirmation_->setPresented(true); });
  addContent(new GInspectorRow(QStringLiteral("Delete"), deleteButton_));

  statusLine_ = new GStatusLine(kExplanation, GBadgeTone::neutral);
  addContent(statusLine_);

  // Only the destructive action carries a callback, so cancelling leaves the model untouched.
  confirmation_ = new GDialogPresenter(
      *this, kDialogTitle, kDialogMessage,
      {GDialogAction(QStringLiteral("Cancel"), GDialogAction::Kind::cancel),
       GDialogAction(QStringLiteral("Delete installation data"), GDialogAction::Kind::destructive,
                     [this] { model_.deleteInstallationData({}); })});

  // With this as the receiver, Qt drops the connections when the section is destroyed.
  connect(&model_, &FeedbackSessionModel::privacyBusyChanged, this, &ZoetraDataControls::refresh);
  connect(&model_, &FeedbackSessionModel::privacyStatusChanged, this, &ZoetraDataControls::refresh);
  connect(&model_, &FeedbackSessionModel::deletionPendingChanged, this, &ZoetraDataControls::refresh);
  // The signals tell only of later changes, so the first state is filled in here, once the buttons
  // and the status line exist.
  refresh();
}

// The timer has this as its context, so no panel opens if the section is destroyed before the
// event loop gets to it.
void ZoetraDataControls::exportData() {
  // The panel runs its own loop: opened from inside the click, it would hold the button pressed.
  QTimer::singleShot(0, this, &ZoetraDataControls::chooseExportPlace);
}

void ZoetraDataControls::chooseExportPlace() {
  const SavePanelFunction& panel = sharedSavePanel();
  // Without a save panel function the click does nothing.
  if (!panel) return;
  SavePanelRequest request;
  request.title = QStringLiteral("Export installation data");
  request.suggestedName = QStringLiteral("beaconry-installation.jsonl");
  request.purpose = PanelPurpose::data;
  const std::optional<QUrl> chosen = panel(request);
  // A dismissed panel gives no URL, and a URL that is not a local file has no path for the model
  // to write to.
  if (!chosen || !chosen->isLocalFile()) return;
  model_.exportInstallationData(chosen->toLocalFile().toStdString(), {});
}

void ZoetraDataControls::refresh() {
  const bool configured = model_.isConfigured();
  const bool busy = model_.privacyBusy();
  const bool pending = model_.deletionPending();
  // With a deletion pending and nothing running, export is off but delete stays on, because that
  // button is then the way to retry. While the model is busy both are off.
  exportButton_->setEnabled(configured && !busy && !pending);
  deleteButton_->setEnabled(configured && !busy);
  deleteButton_->setTitle(pending ? QStringLiteral("Retry deletion") : QStringLiteral("Delete\u2026"));
  deleteButton_->setAccessibleName(pending ? QStringLiteral("Retry remote deletion")
                                           : QStringLiteral("Delete my installation data"));
  // An empty status brings the explanation back, so the line is never blank.
  statusLine_->setText(model_.privacyStatus().isEmpty() ? kExplanation : model_.privacyStatus());
}

}  // namespace zoetra
