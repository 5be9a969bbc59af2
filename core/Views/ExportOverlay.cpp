// The export overlay's messages, their buttons and their slides.
#include "Views/ExportOverlay.h"

#include <QGraphicsOpacityEffect>
#include <QRegion>
#include <algorithm>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Stickers/StickerNotice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Motion/MotionAnimation.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/ExportResultCard/ExportResultCard.h"

namespace zoetra {

namespace {

// Notes the command, then acts; the document may be gone by the time a late click arrives.
template <class Target>
std::function<void()> command(QPointer<Target> target, const char* id,
                              std::type_identity_t<std::function<void(Target&)>> act) {
  return [target = std::move(target), id, act = std::move(act)] {
    ZoetraEventSink::command(QString::fromLatin1(id), QStringLiteral("button"));
    if (target) act(*target);
  };
}

// Notes the command, then acts on the window's panels while the window lives.
std::function<void()> onPanels(WindowParts window, const char* id, std::function<void(WindowPanels&)> act) {
  return [window = std::move(window), id, act = std::move(act)] {
    ZoetraEventSink::command(QString::fromLatin1(id), QStringLiteral("button"));
    if (WindowPanels* panels = window.panels()) act(*panels);
  };
}

// A message may go while its own button's click is being handled: hidden now, deleted after.
void discard(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

}  // namespace

ExportOverlay::ExportOverlay(DocumentWindowProperties& window, WindowPanels& panels, StickerNotice& stickers,
                             ExportJobs& jobs, ExportOperations& operations, QWidget* parent)
    : QWidget(parent),
      window_(window, {.panels = &panels}),
      stickers_(&stickers),
      jobs_(&jobs),
      operations_(&operations) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&panels, &WindowPanels::bannerChanged, this, &ExportOverlay::syncBanner);
  connect(&stickers, &StickerNotice::noticeChanged, this, &ExportOverlay::syncToast);
  connect(&jobs, &ExportJobs::exportStateChanged, this, &ExportOverlay::syncExport);
  syncBanner();
  syncToast();
  syncExport();
}

ExportOverlay::~ExportOverlay() = default;

GBanner* ExportOverlay::editBanner() const { return qobject_cast<GBanner*>(banner_.widget); }
GToast* ExportOverlay::stickerToast() const { return qobject_cast<GToast*>(toast_.widget); }
ExportResultCard* ExportOverlay::resultCard() const {
  return qobject_cast<ExportResultCard*>(outcome_.widget);
}
GBanner* ExportOverlay::failureBanner() const { return qobject_cast<GBanner*>(outcome_.widget); }

std::vector<QWidget*> ExportOverlay::rows() const {
  std::vector<QWidget*> shown;
  for (const Row* row : {&banner_, &toast_, &outcome_})
    if (row->widget) shown.push_back(row->widget);
  return shown;
}

bool ExportOverlay::animating() const {
  if (!leaving_.empty()) return true;
  for (const Row* row : {&banner_, &toast_, &outcome_})
    if (row->motion) return true;
  return false;
}

void ExportOverlay::syncBanner() {
  const WindowPanels* panels = window_.panels();
  if (!panels) return;
  const std::optional<QString>& text = panels->banner();
  auto* shown = static_cast<GBanner*>(banner_.widget);
  if (text && shown && shown->message() == *text && shown->title() == panels->bannerTitle()) return;
  // The edit banner has no slide of its own.
  leave(banner_, false);
  if (!text) return arrange();
  enter(banner_,
        new GBanner(panels->bannerTitle(), *text, GBadgeTone::warning, std::nullopt, {},
                    onPanels(window_, "banner.dismiss", [](WindowPanels& part) { part.dismissBanner(); }),
                    this),
        false);
}

void ExportOverlay::syncToast() {
  if (!window_ || !stickers_) return;
  const std::optional<QString>& notice = stickers_->notice();
  if (notice && stickerToast() && stickerToast()->accessibleHint() == *notice) return;
  leave(toast_, true);
  if (!notice) return arrange();
  auto* show = new GButton(QStringLiteral("Show Stickers"), QStringLiteral("face.smiling"),
                           GButtonRole::secondary, GButtonSize::small, false,
                           onPanels(window_, "stickers.toastShow", [](WindowPanels& panels) {
                             panels.dismissStickerNotice();
                             panels.showStickerPicker(true);
                           }));
  auto* dismiss = new GIconButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), GButtonRole::ghost,
                                  GButtonSize::small, false,
                                  onPanels(window_, "stickers.toastDismiss",
                                           [](WindowPanels& panels) { panels.dismissStickerNotice(); }));
  enter(toast_, new GToast(QStringLiteral("Sticker library"), *notice, {show, dismiss}, this), true);
}

void ExportOverlay::syncExport() {
  if (!jobs_) return;
  DocumentExportState state = jobs_->exportState();
  // Running shows nothing here (its progress lives in the action bar), like idle.
  if (state.kind == DocumentExportState::Kind::running) state = DocumentExportState::idle();
  if (state == shownExport_) return;
  shownExport_ = state;
  leave(outcome_, true);
  switch (state.kind) {
    case DocumentExportState::Kind::finished:
      enter(outcome_, new ExportResultCard(*jobs_, *operations_, state.url, state.receipt, this), true);
      return;
    case DocumentExportState::Kind::failed:
      // The failed export is the last one started: its format names what could not be made.
      enter(outcome_,
            new GBanner(QStringLiteral("The %1 couldn't be created").arg(title(jobs_->lastOptions().format)),
                        state.message, GBadgeTone::error, QStringLiteral("Try Again"),
                        command(jobs_, "export.retry",
                                [operations = operations_](ExportJobs&) { operations->chooseDestination(); }),
                        command(jobs_, "export.dismissFailure",
                                [operations = operations_](ExportJobs&) { operations->dismissResult(); }),
                        this),
            true);
      return;
    case DocumentExportState::Kind::idle:
    case DocumentExportState::Kind::running:
      arrange();
      return;
  }
}

void ExportOverlay::enter(Row& row, QWidget* widget, bool slide) {
  row.widget = widget;
  widget->show();
  const std::optional<ZoetraMotion::Animation> spring = ZoetraMotion::item();
  row.shown = slide && spring ? 0 : 1;
  arrange();
  if (row.shown < 1) animate(row, 0, 1, false);
}

void ExportOverlay::leave(Row& row, bool slide) {
  if (!row.widget) return;
  if (row.motion) row.motion->stop();
  Row gone{row.widget, row.shown, row.restY, nullptr};
  row = Row{};
  if (!slide || !ZoetraMotion::item()) {
    discard(gone.widget);
    return;
  }
  leaving_.push_back(gone);
  animate(leaving_.back(), gone.shown, 0, true);
}

void ExportOverlay::animate(Row& row, double from, double to, bool removeAtEnd) {
  const std::optional<ZoetraMotion::Animation> spring = ZoetraMotion::item();
  if (!spring) return;
  QWidget* widget = row.widget;
  auto* fade = new QGraphicsOpacityEffect(widget);
  fade->setOpacity(std::clamp(from, 0.0, 1.0));
  widget->setGraphicsEffect(fade);
  auto* motion = new MotionAnimation(*spring, this);
  row.motion = motion;
  // Rows move between containers while they slide: each step finds the message's row again.
  const auto rowOf = [this, widget]() -> Row* {
    for (Row* candidate : {&banner_, &toast_, &outcome_})
      if (candidate->widget == widget) return candidate;
    for (Row& candidate : leaving_)
      if (candidate.widget == widget) return &candidate;
    return nullptr;
  };
  connect(motion, &MotionAnimation::progressChanged, widget, [this, rowOf, fade, from, to](double progress) {
    Row* current = rowOf();
    if (!current) return;
    current->shown = from + (to - from) * progress;
    fade->setOpacity(std::clamp(current->shown, 0.0, 1.0));
    arrange();
  });
  connect(motion, &QAbstractAnimation::finished, this, [this, widget, removeAtEnd] {
    if (removeAtEnd) {
      leaving_.erase(std::remove_if(leaving_.begin(), leaving_.end(),
                                    [widget](const Row& candidate) { return candidate.widget == widget; }),
                     leaving_.end());
      discard(widget);
    } else {
      widget->setGraphicsEffect(nullptr);
      for (Row* candidate : {&banner_, &toast_, &outcome_})
        if (candidate->widget == widget) candidate->motion = nullptr;
    }
    arrange();
  });
  motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void ExportOverlay::arrange() {
  const int available = width();
  int bottom = height();
  QRegion taken;
  // From the bottom up: the export outcome, the toast, the banner.
  for (Row* row : {&outcome_, &toast_, &banner_}) {
    if (!row->widget) continue;
    QWidget* widget = row->widget;
    const bool banner = qobject_cast<GBanner*>(widget) != nullptr;
    const int rowWidth =
        banner ? std::min(bannerMaxWidth, available) : std::min(widget->sizeHint().width(), available);
    const int rowHeight =
        widget->hasHeightForWidth() ? widget->heightForWidth(rowWidth) : widget->sizeHint().height();
    row->restY = bottom - rowHeight;
    widget->setGeometry((available - rowWidth) / 2, slid(*row), rowWidth, rowHeight);
    bottom = row->restY - spacing;
  }
  // A message sliding out sinks from where it stood.
  for (Row& row : leaving_) row.widget->move(row.widget->x(), slid(row));
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) taken += child->geometry();
  // Where nothing shows, presses reach the canvas below.
  setAttribute(Qt::WA_TransparentForMouseEvents, taken.isEmpty());
  if (taken.isEmpty()) {
    clearMask();
  } else {
    setMask(taken);
  }
}

int ExportOverlay::slid(const Row& row) const {
  return row.restY + int((1 - row.shown) * (height() - row.restY + spacing));
}

void ExportOverlay::resizeEvent(QResizeEvent*) { arrange(); }

}  // namespace zoetra

#include "moc_ExportOverlay.cpp"
