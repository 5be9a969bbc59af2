// The feedback form: kind, message, reply address, diagnostics, activity link and send.
#include "Beaconry/ZoetraFeedbackView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Beaconry/FeedbackSessionModel.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Typography/ZoetraTypography.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {

namespace {

// The controls write what the person enters straight into plain members, and refresh() derives
// button states, texts and visibility from those members and the model. It runs after edits to the
// message, after changes to the attachments and after the model's signals, so the form keeps no
// second copy of the session's state. Sending hands the members to the model with a callback, and
// clearSent() empties the form only once the report is accepted. Opening the form also asks the
// model to retry reports still pending.
const QString kTitle = QStringLiteral("Send feedback");
const QString kDisclosure = QStringLiteral(
    "Your message, optional email, build details and any attachments you review below are sent. Your "
    "projects, media, file names and GIFs are not.");
const QString kActivityOn = QStringLiteral(
    "Links this report to the anonymous events this computer has already sent, so we can see what led up "
    "to it.");
const QString kActivityOff =
    QStringLiteral("Available when usage or diagnostics sharing is on in Settings \u203a Privacy.");
const QString kNotConfigured = QStringLiteral("Feedback isn't set up in this build.");
const QString kSend = QStringLiteral("Send Feedback");
const QString kSending = QStringLiteral("Sending\u2026");

// Adds an empty horizontal row to the stack. The returned layout belongs to the holder widget,
// which the stack's own widget adopts, so callers add to it but do not delete it.
QHBoxLayout* row(QVBoxLayout& stack, int spacing) {
  auto* holder = new QWidget;
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  stack.addWidget(holder);
  return layout;
}

}  // namespace

ZoetraFeedbackView::ZoetraFeedbackView(FeedbackSessionModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("feedbackView"));
  setMinimumSize(420, 360);
  G::followTheme(*this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new GScrollView(makeContent()));
  new ScreenNameReporter(this, QStringLiteral("feedback"));

  // Each of these signals leads to the same full recomputation, so it does not matter in which
  // order they arrive or whether several arrive for one change.
  connect(&model_, &FeedbackSessionModel::busyChanged, this, &ZoetraFeedbackView::refresh);
  connect(&model_, &FeedbackSessionModel::statusChanged, this, &ZoetraFeedbackView::refresh);
  connect(&model_, &FeedbackSessionModel::preferencesChanged, this, &ZoetraFeedbackView::refresh);
  // Sets the first state, since no signal has fired yet. It must follow makeContent(), which
  // creates the controls that refresh() dereferences without a null check.
  refresh();
}

QWidget* ZoetraFeedbackView::makeContent() {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(16);

  auto* title = new InspectorText(
      ZoetraTheme::Typography::font(ZoetraFontFamily::monaSans, 17,
                                    ZoetraTheme::Typography::Weight::semibold),
      [](const ZoetraPalette& palette) { return palette.textPrimary(); }, true);
  title->setText(kTitle);
  stack->addWidget(title);
  stack->addWidget(new GStatusLine(kDisclosure, GBadgeTone::neutral));

  kind_ = new GSegmented(QStringLiteral("Kind"), false,
                         {{false, QStringLiteral("Suggestion")}, {true, QStringLiteral("Bug")}});
  // The segment values are the bug flag itself: false for a suggestion, true for a bug. The
  // control starts on false, matching the initial bug_.
  connect(kind_, &GSegmented::selectionWritten, this,
          [this](const QVariant& value) { bug_ = value.toBool(); });
  stack->addWidget(kind_, 0, Qt::AlignLeft);

  messageEditor_ = new GTextEditor(QStringLiteral("Feedback message"), {}, 160, false, false);
  // The send button follows the text as it is typed, not only once the editor commits it.
  connect(&messageEditor_->editor(), &QPlainTextEdit::textChanged, this, [this] {
    // Stored before refresh(), which reads message_ rather than the editor to decide whether
    // sending is possible.
    message_ = messageEditor_->editor().toPlainText();
    refresh();
  });
  stack->addWidget(messageEditor_);

  contactField_ =
      new GTextField(QStringLiteral("Contact email, optional"), {}, QStringLiteral("name@example.com"));
  // No refresh() here: the address is optional and no button state or text depends on it.
  connect(&contactField_->entry(), &QLineEdit::textChanged, this,
          [this](const QString& typed) { contact_ = typed; });
  stack->addWidget(new GInspectorRow(QStringLiteral("Reply to"), contactField_));

  activityBox_ = new GCheckbox(QStringLiteral("Include my recent app activity"), false);
  connect(activityBox_, &GCheckbox::isOnChanged, this, [this](bool on) { includeActivity_ = on; });
  stack->addWidget(activityBox_, 0, Qt::AlignLeft);
  activityNote_ = new GStatusLine(kActivityOff, GBadgeTone::neutral);
  stack->addWidget(activityNote_);

  attachmentRow_ = row(*stack, 8);
  diagnosticsButton_ =
      new GButton(QStringLiteral("Add Diagnostics"), QStringLiteral("stethoscope"), GButtonRole::secondary,
                  GButtonSize::small, false, [this] { addDiagnostics(); });
  attachmentRow_->addWidget(diagnosticsButton_, 0, Qt::AlignVCenter);
  // This stretch must stay the row's last item, because addDiagnostics() places badges relative to
  // the end.
  attachmentRow_->addStretch(1);

  QHBoxLayout* sendRow = row(*stack, 12);
  sendButton_ = new GButton(kSend, QStringLiteral("paperplane"), GButtonRole::primary, GButtonSize::medium,
                            false, [this] { send(); });
  sendRow->addWidget(sendButton_, 0, Qt::AlignVCenter);
  statusLine_ = new GStatusLine({}, GBadgeTone::neutral);
  sendRow->addWidget(statusLine_, 1, Qt::AlignVCenter);

  stack->addStretch(1);
  return content;
}

void ZoetraFeedbackView::addDiagnostics() {
  // Repeats the conditions under which refresh() disables the button, so the limit of three holds
  // whatever the button's state.
  if (attachments_.size() >= maximumAttachments || model_.busy()) return;
  try {
    attachments_.push_back(beaconry::FeedbackAttachment::diagnostics(model_.context()));
  } catch (...) {
    // A context the SDK will not attach is left out without a word: the report goes without it.
    return;
  }
  // Made only after the attachment was added, so badges_ and attachments_ stay the same length and
  // in the same order.
  auto* badge = new GBadge(QString::fromStdString(attachments_.back().filename()), GBadgeTone::neutral,
                           QStringLiteral("paperclip"));
  badges_.push_back(badge);
  // Inserts just before the trailing stretch. With the button and the stretch the count is 2, so
  // the first badge goes to index 1; the count is then 3 and the second goes to index 2, to the
  // right of the first.
  attachmentRow_->insertWidget(attachmentRow_->count() - 1, badge, 0, Qt::AlignVCenter);
  // Disables the button once the third attachment is in.
  refresh();
}

void ZoetraFeedbackView::send() {
  // The button's state stands for all the conditions set in refresh(): not busy, configured, and a
  // message that is not blank. A new condition for sending belongs there.
  if (!sendButton_->isEnabled()) return;
  // A box ticked while sharing was on says nothing once sharing is off.
  const bool activity = includeActivity_ && model_.sharingOn();
  const auto category =
      bug_ ? beaconry::FeedbackReport::Category::bug : beaconry::FeedbackReport::Category::feedback;
  // The answer may come after the form is gone, so the callback holds a guarded pointer and does
  // nothing once the view is destroyed. The message goes out as typed; trimming is used only to
  // test for blank text.
  model_.submit(category, message_, contact_, attachments_, activity, [view = QPointer(this)](bool accepted) {
    // A report the session did not take keeps every field, so it can be corrected or sent again.
    if (view && accepted) view->clearSent();
  });
}

// message_ and contact_ are not assigned here: they follow through the handlers connected to the
// two text changes. The chosen kind is left as it is for the next report.
void ZoetraFeedbackView::clearSent() {
  messageEditor_->setValue({});
  messageEditor_->editor().setPlainText({});
  contactField_->setValue({});
  contactField_->entry().setText({});
  attachments_.clear();
  // Deleting a badge also takes it out of the row's layout; the list is cleared right after
  // because its pointers no longer point to anything.
  qDeleteAll(badges_);
  badges_.clear();
  activityBox_->setOn(false);
  // Set directly as well, so the flag is false whether or not the box signals a change.
  includeActivity_ = false;
  refresh();
}

// Changes controls only, not the form's values, so it can be called at any time after construction
// and repeated without effect.
void ZoetraFeedbackView::refresh() {
  const bool busy = model_.busy();
  const bool sharing = model_.sharingOn();
  activityBox_->setEnabled(sharing);
  activityNote_->setText(sharing ? kActivityOn : kActivityOff);
  diagnosticsButton_->setEnabled(attachments_.size() < maximumAttachments && !busy);
  sendButton_->setTitle(busy ? kSending : kSend);
  // A message of spaces and line breaks alone trims to nothing and keeps the button disabled.
  sendButton_->setEnabled(!busy && model_.isConfigured() && !message_.trimmed().isEmpty());

  // A build without configuration shows this text in place of the model's status, which explains
  // why the send button stays disabled.
  if (!model_.isConfigured()) {
    statusLine_->setText(kNotConfigured);
    statusLine_->setVisible(true);
  } else {
    statusLine_->setText(model_.status());
    statusLine_->setVisible(!model_.status().isEmpty());
  }
}

void ZoetraFeedbackView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Those are not openings of the form, so they start no retry.
  if (event->spontaneous()) return;
  // Reports left pending by an earlier run or a lost connection get another try each time the form
  // opens; nothing here waits for it.
  model_.retry(false, {});
}

void ZoetraFeedbackView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().base());
}

}  // namespace zoetra
