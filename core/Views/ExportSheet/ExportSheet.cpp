// The export sheet's rows on the panel builder, its buttons and keys, and its presentation.
#include "Views/ExportSheet/ExportSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GKeyScope.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/ExportSheet/ExportSheetState.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {

namespace {

const QString fitHint = QStringLiteral(
    "Zoetra tries lossy compression, then fewer colours, a lower frame rate and a smaller size, and tells "
    "you what it chose.");

GSelectOption option(const QVariant& value, const QString& title) {
  GSelectOption made;
  made.value = value;
  made.title = title;
  return made;
}

}  // namespace

// --- Rows ---

ExportSheetRows::ExportSheetRows(ExportSheetState& state, GConfirm* confirm, QWidget* parent)
    : InspectorPanel(spacing, parent), state_(&state), confirm_(confirm) {
  observe(&state, &ExportSheetState::changed);
  rebuildNow();
}

void ExportSheetRows::build(PanelBuilder& builder) {
  if (!state_) return;
  const ExportSheetState& s = *state_;
  const QPointer<ExportSheetState> state = state_;

  builder.custom<InspectorText>(QStringLiteral("heading"), QStringLiteral("heading"), [] {
    auto* heading =
        new InspectorText(G::font(17, G::FontWeight::semibold), &ZoetraPalette::textPrimary, true);
    heading->setText(QStringLiteral("Export"));
    return heading;
  });

  QList<GSelectOption> presets{option(QVariant(), QStringLiteral("None"))};
  for (const ExportPreset& preset : s.store().presets()) presets.append(option(preset.id, preset.name));
  builder.row(QStringLiteral("preset"), QStringLiteral("Preset"), [&] {
    builder.select(QStringLiteral("preset.select"), QStringLiteral("Preset"),
                   s.presetID() ? QVariant(*s.presetID()) : QVariant(), presets,
                   [state](const QVariant& value) {
                     if (state) state->apply(value.isNull() ? std::nullopt : std::optional(value.toString()));
                   });
  });
  if (const std::optional<ExportPreset> preset = s.chosenPreset())
    builder.status(QStringLiteral("preset.summary"), ExportSheetState::presetSummary(*preset),
                   GBadgeTone::neutral);

  QList<GSelectOption> formats;
  for (ExportFormat format : s.formats()) {
    GSelectOption made = option(int(format), title(format));
    // Said here, before a file is chosen, rather than as a failure after the save panel.
    made.detail = ExportFormats::unwritableReason(format);
    made.enabled = !made.detail;
    formats.append(made);
  }
  builder.row(QStringLiteral("format"), QStringLiteral("Format"), [&] {
    builder.select(QStringLiteral("format.select"), QStringLiteral("Format"), int(s.format()), formats,
                   [state](const QVariant& value) {
                     if (state) state->setFormat(ExportFormat(value.toInt()));
                   });
  });

  if (s.warnsOfTransparency()) {
    const ExportFormat format = s.format();
    builder.custom<GBanner>(QStringLiteral("transparency"), title(format), [format] {
      return new GBanner(QStringLiteral("Transparency will be flattened"),
                         ExportSheetState::transparencyMessage(format), GBadgeTone::warning);
    });
  }

  builder.row(QStringLiteral("size"), QStringLiteral("Size"), [&] {
    builder.stepper(QStringLiteral("size.stepper"),
                    {QStringLiteral("Size"), s.scalePct(), 10, 100, 5, QStringLiteral("%")},
                    [state](qint64 value) {
                      if (state) state->setScalePct(value);
                    });
  });
  if (const std::optional<QString> size = s.sizeText())
    builder.status(QStringLiteral("size.line"), *size, GBadgeTone::neutral);

  if (s.format() == ExportFormat::gif) {
    builder.checkbox(QStringLiteral("fit"), QStringLiteral("Fit under a file size"), s.fitUnder(),
                     [state](bool on) {
                       if (state) state->setFitUnder(on);
                     });
    if (s.fitUnder()) {
      builder.row(QStringLiteral("maximum"), QStringLiteral("Maximum"), [&] {
        builder.stepper(QStringLiteral("maximum.stepper"),
                        {QStringLiteral("Maximum size"), s.targetMB(), 1, 100, 1, QStringLiteral("MB")},
                        [state](qint64 value) {
                          if (state) state->setTargetMB(value);
                        });
      });
      builder.status(QStringLiteral("fit.hint"), fitHint, GBadgeTone::neutral);
    }
  }

  const PanelBuilder::Control batch =
      builder.disclosure(QStringLiteral("batch"), QStringLiteral("Batch export to several presets"),
                         s.batchExpanded(), [&] { batchRows(builder); });
  // The sheet is made again after a confirmation has covered it; the list stays as it was left.
  auto* disclosure = static_cast<GDisclosure*>(batch.widget());
  if (!disclosure->property("followedByState").toBool()) {
    disclosure->setProperty("followedByState", true);
    connect(&disclosure->header(), &QAbstractButton::clicked, disclosure, [state, disclosure] {
      if (state) state->setBatchExpanded(disclosure->expanded());
    });
  }
}

void ExportSheetRows::batchRows(PanelBuilder& builder) {
  const ExportSheetState& s = *state_;
  const QPointer<ExportSheetState> state = state_;
  const QPointer<GConfirm> confirm = confirm_;
  builder.vstack(QStringLiteral("batch.list"), 4, {}, [&] {
    for (const ExportPreset& preset : s.store().presets()) {
      const QString id = preset.id;
      builder.checkbox(QStringLiteral("batch.preset.") + id,
                       preset.name + QStringLiteral(" (") + title(preset.format) + u')',
                       s.batch().count(id) > 0, [state, id](bool on) {
                         if (state) state->setTicked(id, on);
                       });
    }
    builder.hstack(QStringLiteral("batch.buttons"), 8, [&] {
      builder.button(QStringLiteral("batch.edit"), {QStringLiteral("Edit Presets…")}, [state] {
        if (state) state->editPresets();
      });
      builder.button(QStringLiteral("batch.restore"), {QStringLiteral("Restore Defaults…")},
                     [state, confirm] {
                       if (state) state->restorePresets(confirm);
                     });
      builder.custom<QWidget>(QStringLiteral("batch.gap"), QStringLiteral("gap"), [] { return new QWidget; })
          .stretch(1);
      builder
          .button(QStringLiteral("batch.export"), {s.batchButtonTitle()},
                  [state] {
                    if (state) state->runBatch();
                  })
          .enabled(!s.batch().empty());
    });
    if (const std::optional<QString>& error = s.presetError())
      builder.status(QStringLiteral("batch.error"), *error, GBadgeTone::error);
  });
}

// --- Sheet ---

ExportSheet::ExportSheet(ExportSheetState& state, GConfirm* confirm, QWidget* parent)
    : QWidget(parent),
      state_(&state),
      rows_(new ExportSheetRows(state, confirm)),
      scroll_(new GScrollView(rows_)),
      cancel_(new GButton(QStringLiteral("Cancel"), {}, GButtonRole::secondary, GButtonSize::medium, false,
                          [this] {
                            commitTyping();
                            if (state_) state_->cancel();
                          })),
      export_(new GButton(QStringLiteral("Export…"), QStringLiteral("square.and.arrow.down"),
                          GButtonRole::primary, GButtonSize::medium, false, [this] {
                            // A refused Maximum must not export with the size it had before.
                            if (!commitTyping()) return;
                            if (state_) state_->runSingle();
                          })) {
  setFixedWidth(width);
  // The keys stay among the sheet's controls; the sheet itself is no stop of its own, which a
  // reader could only call an empty "Export".
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QStringLiteral("Export"));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(export_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(ExportSheetRows::spacing);
  column->addWidget(scroll_, 1);
  column->addLayout(buttons);

  // Ahead of the layer's own Escape, which would close the sheet without its Cancel.
  const auto key = [this](QKeySequence sequence, GButton* button) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
  };
  key(QKeySequence(Qt::Key_Return), export_);
  key(QKeySequence(Qt::Key_Enter), export_);
  key(QKeySequence(Qt::Key_Escape), cancel_);

  // Rows described anew (a format with fewer rows, the batch list opened) ask for a new height.
  rows_->installEventFilter(this);
  fitHeight();

  new ScreenNameReporter(this, QStringLiteral("export"));
  G::followTheme(*this);
  // A preset or the last export may name a format this computer cannot write.
  const auto syncExport = [this] {
    if (state_) export_->setEnabled(!ExportFormats::unwritableReason(state_->format()));
  };
  connect(&state, &ExportSheetState::changed, this, syncExport);
  syncExport();
}

void ExportSheet::fitHeight() {
  const int inner = width - 2 * margin;
  const int rows = rows_->hasHeightForWidth() ? rows_->heightForWidth(inner) : rows_->sizeHint().height();
  const int buttons = std::max(cancel_->sizeHint().height(), export_->sizeHint().height());
  const int wanted = 2 * margin + rows + ExportSheetRows::spacing + buttons;
  // Rows that fit need no scroll bar; one left over from taller rows would narrow them, wrap their
  // lines once more and keep itself.
  scroll_->setVerticalScrollBarPolicy(wanted <= height ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setFixedHeight(std::min(height, wanted));
}

bool ExportSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == rows_ && event->type() == QEvent::LayoutRequest) fitHeight();
  return QWidget::eventFilter(watched, event);
}

bool ExportSheet::commitTyping() {
  // A key shortcut reaches the sheet before the stepper has read its text.
  for (QWidget* at = QApplication::focusWidget(); at && at != this; at = at->parentWidget()) {
    if (auto* stepper = qobject_cast<GStepperField*>(at)) return stepper->commit();
  }
  return true;
}

void ExportSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  painter.fillPath(G::continuousRect(QRectF(rect()), GDialogCard::cornerRadius), colours.panel());
  G::strokeInside(painter, QRectF(rect()), GDialogCard::cornerRadius, colours.border());
}

void ExportSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Without the focus inside, Return and Escape would not reach the sheet's keys. On Export…, the
  // default action, as a dialog's primary button has it: Return exports at once, and a control
  // Tab reaches keeps Return for itself (a select opens its list).
  QTimer::singleShot(0, this, [this] {
    const QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) return;
    if (export_->isEnabled() && export_->isVisible())
      export_->setFocus(Qt::OtherFocusReason);
    else
      GKeyScope::takeFocus(*this);
  });
}

// --- Presentation ---

namespace {

// The state of the one presentation now showing; made when the document asks for the sheet and
// dropped when it no longer does.
class ExportSheetPresentation : public QObject {
 public:
  ExportSheetPresentation(QWidget& content, ExportJobs& jobs, ExportOperations& operations,
                          const SnapshotReader& document)
      : QObject(&content), jobs_(&jobs), operations_(operations), document_(document) {
    presenter_ = new GModalPresenter(content, QStringLiteral("Export"), [this]() -> QWidget* {
      if (!state_) return new QWidget;
      return new ExportSheet(*state_, confirm_);
    });
    confirm_ = &GConfirm::install(content);
    presenter_->setWriter([this](bool presented) {
      if (!presented && jobs_) operations_.setExportSheetVisible(false);
    });
    connect(&jobs, &ExportJobs::exportSheetVisibleChanged, this, &ExportSheetPresentation::sync);
    sync();
  }

  GModalPresenter& presenter() const { return *presenter_; }

 private:
  void sync() {
    const bool visible = jobs_ && jobs_->exportSheetVisible();
    if (visible && !state_) {
      state_ = new ExportSheetState(*jobs_, operations_, document_, ExportPresetStore::shared(), this);
      state_->open();
      presenter_->setPresented(true);
    } else if (!visible && state_) {
      presenter_->setPresented(false);
      // A button of the sheet may still be running.
      state_->deleteLater();
      state_ = nullptr;
    }
  }

  // The operations and the reader are the document's as the jobs are: used only while they live.
  QPointer<ExportJobs> jobs_;
  ExportOperations& operations_;
  const SnapshotReader& document_;
  GModalPresenter* presenter_ = nullptr;
  QPointer<GConfirm> confirm_;
  QPointer<ExportSheetState> state_;
};

}  // namespace

GModalPresenter& presentExportSheet(QWidget& content, ExportJobs& jobs, ExportOperations& operations,
                                    const SnapshotReader& document) {
  return (new ExportSheetPresentation(content, jobs, operations, document))->presenter();
}

}  // namespace zoetra
