// The action bar, the create button with its export sheet and spray, and the export progress row.
#include "Views/Transport/ActionBar.h"

#include <QBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <cmath>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Shared/SnapshotReader.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEvent.h"
#include "Views/ExportSheet/ExportSheet.h"
#include "Views/Transport/ButtonCommand.h"
#include "Views/Transport/TransportKeys.h"

namespace zoetra {

namespace {

constexpr int kProgressSpacing = 8;
constexpr int kProgressTitleSpacing = 2;

QString lengthSeconds(const TransportSlice& transport) {
  return Timecode::seconds(transport.rangeEnd().value_or(0) - transport.rangeStart().value_or(0));
}

// Notes "command.used" with `command` via "button" on the document's sink, then runs `act`.
std::function<void()> exportCommand(ExportOperations& operations, const char* command,
                                    std::function<void()> act) {
  return [&operations, command, act = std::move(act)] {
    operations.note(ZoetraEvent::command(QLatin1String(command), QStringLiteral("button")));
    act();
  };
}

QString withKey(const char* help, const char* key) {
  return QLatin1String(help) + QStringLiteral(" (") + QLatin1String(key) + QLatin1Char(')');
}

// One line of bar text in textSecondary, at least `minimumWidth` wide; its accessible name is
// given by the caller, as it may read differently from the text.
class BarText : public QWidget, public GAccessibleControl {
 public:
  BarText(QFont font, Qt::Alignment alignment, int minimumWidth, std::function<QString()> text,
          std::function<QString()> name)
      : font_(std::move(font)),
        alignment_(alignment),
        minimumWidth_(minimumWidth),
        text_(std::move(text)),
        name_(std::move(name)) {
    G::followTheme(*this);
  }

  void refresh() {
    updateGeometry();
    update();
  }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(font_);
    return {std::max(minimumWidth_, static_cast<int>(std::ceil(metrics.horizontalAdvance(text_())))),
            static_cast<int>(std::ceil(metrics.height()))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return name_(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(G::palette().textSecondary());
    painter.drawText(rect(), static_cast<int>(alignment_ | Qt::AlignVCenter), text_());
  }

 private:
  QFont font_;
  Qt::Alignment alignment_;
  int minimumWidth_;
  std::function<QString()> text_;
  std::function<QString()> name_;
};

// The burst reaches far past the buttons, over the bars and the canvas, so it lives in the
// window's root widget: in the buttons' own parent the bar would clip it to a thin strip.
class WindowSpray : public GSprayOverlay {
 public:
  WindowSpray(QWidget& target, int trigger) : GSprayOverlay(target, trigger) {}

  void fire(int trigger) {
    if (QWidget* root = target_ ? target_->window() : nullptr; root && parentWidget() != root)
      setParent(root);
    follow();
    setTrigger(trigger);
  }

 protected:
  QRect placement(const QRect& target) const override {
    if (!target_ || !parentWidget() || !parentWidget()->isAncestorOf(target_))
      return GSprayOverlay::placement(target);
    return GSprayOverlay::placement(QRect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size()));
  }
};

}  // namespace

// ---- ExportProgressRow

ExportProgressRow::ExportProgressRow(const ExportJobs& jobs, ExportOperations& operations, QWidget* parent)
    : QWidget(parent), jobs_(jobs) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kProgressSpacing);
  auto* column = new QVBoxLayout;
  column->setSpacing(kProgressTitleSpacing);
  title_ = new BarText(
      G::font(11, G::FontWeight::regular), Qt::AlignRight, 0, [this] { return title(); },
      [this] { return title(); });
  bar_ = new GProgressBar(0, QStringLiteral("Export progress"));
  bar_->setFixedSize(barWidth, GProgressBar::height);
  column->addWidget(title_, 0, Qt::AlignRight);
  column->addWidget(bar_, 0, Qt::AlignRight);
  row->addLayout(column);
  cancel_ = new GButton(QStringLiteral("Cancel"), QStringLiteral("xmark"), GButtonRole::secondary,
                        GButtonSize::small, false,
                        exportCommand(operations, "export.cancel", [&operations] { operations.cancel(); }));
  row->addWidget(cancel_, 0, Qt::AlignVCenter);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), cancel_);
  connect(escape, &QShortcut::activated, cancel_, &QAbstractButton::click);
  scan_ = new GScanOverlay(*cancel_);
  scan_->setActive(true);
  const auto tint = [this] { scan_->setTint(G::palette().accent()); };
  tint();
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, scan_, tint);

  connect(&jobs.progress(), &ExportProgress::phaseChanged, this, &ExportProgressRow::sync);
  sync();
}

QString ExportProgressRow::title() const { return jobs_.progress().phase().title(); }

void ExportProgressRow::sync() {
  const double fraction = jobs_.progress().phase().fraction();
  // The bar holds itself to 0 ... 1; the sweep follows the phase's own value.
  bar_->setFraction(fraction);
  scan_->setProgress(fraction);
  static_cast<BarText*>(title_)->refresh();
}

// ---- CreateButton

CreateButton::CreateButton(ExportJobs& jobs, ExportOperations& operations, const SnapshotReader& document,
                           QWidget* parent)
    : QWidget(parent), jobs_(jobs), operations_(operations), document_(document) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  connect(&jobs, &ExportJobs::exportStateChanged, this, &CreateButton::syncFace);
  document.onPhaseChanged(this, [this] { syncEnabled(); });
  connect(&jobs, &ExportJobs::exportsFinishedChanged, this, [this] {
    if (spray_) static_cast<WindowSpray*>(spray_.data())->fire(static_cast<int>(jobs_.exportsFinished()));
  });
  syncFace();
}

QWidget* CreateButton::makeButtons() {
  auto* face = new QWidget;
  auto* row = new QHBoxLayout(face);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  // The hint tooltip sits on a view around the icon button, where its built-in one gives way.
  auto* optionsHolder = new QWidget;
  auto* holderLayout = new QHBoxLayout(optionsHolder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  options_ = new GIconButton(
      QStringLiteral("ellipsis.circle"), QStringLiteral("Export options"), GButtonRole::ghost,
      GButtonSize::small, false,
      exportCommand(operations_, "export.sheet", [this] { operations_.setExportSheetVisible(true); }));
  holderLayout->addWidget(options_);
  const QString optionsHelp =
      withKey("Other formats, presets, fit under a size, batch", TransportKeys::exportOptions);
  GTooltip::attach(*optionsHolder, optionsHelp, true);
  options_->setAccessibilityHint(optionsHelp);
  create_ = new GButton(
      QStringLiteral("Create"), QStringLiteral("wand.and.stars"), GButtonRole::primary, GButtonSize::small,
      false, exportCommand(operations_, "export.create", [this] { operations_.chooseDestination(); }));
  const QString createHelp = withKey("Create the GIF", TransportKeys::create);
  GTooltip::attach(*create_, createHelp, true);
  create_->setAccessibilityHint(createHelp);
  row->addWidget(optionsHolder);
  row->addWidget(create_);

  // The sheet follows the jobs' exportSheetVisible, so the menu, palette and harness open this one.
  sheet_ = &presentExportSheet(*face, jobs_, operations_, document_);
  return face;
}

void CreateButton::syncFace() {
  const bool running = jobs_.isExporting();
  if (running == (progress_ != nullptr) && (buttons_ || progress_)) return;
  // The face that goes may be handling the click that started or ended the export: it leaves
  // once that event is over.
  const auto retire = [](QWidget* face) {
    if (!face) return;
    face->hide();
    face->deleteLater();
  };
  if (running) {
    retire(buttons_);
    retire(spray_);
    spray_ = nullptr;
    buttons_ = nullptr;
    options_ = nullptr;
    create_ = nullptr;
    sheet_ = nullptr;
    progress_ = new ExportProgressRow(jobs_, operations_);
    layout()->addWidget(progress_);
    // Shown now, not on the layout's next turn: Escape must reach Cancel at once.
    progress_->show();
  } else {
    retire(progress_);
    progress_ = nullptr;
    buttons_ = makeButtons();
    layout()->addWidget(buttons_);
    buttons_->show();
    auto* spray = new WindowSpray(*buttons_, static_cast<int>(jobs_.exportsFinished()));
    spray_ = spray;
    const auto tint = [spray] { spray->setTints(G::palette().accent(), G::palette().keyframe()); };
    tint();
    connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, spray, tint);
    syncEnabled();
  }
  updateGeometry();
}

void CreateButton::syncEnabled() {
  const bool ready = document_.phase().kind == DocumentPhase::Kind::ready;
  if (options_) options_->setEnabled(ready);
  if (create_) create_->setEnabled(ready);
}

QSize CreateButton::sizeHint() const {
  QWidget* face = progress_ ? static_cast<QWidget*>(progress_) : buttons_;
  return face ? face->sizeHint() : QSize();
}

// ---- ActionBar

ActionBar::ActionBar(TransportSlice& transport, ExportJobs& jobs, ExportOperations& operations,
                     const SnapshotReader& document, QWidget* parent)
    : GPanel(nullptr, parent), transport_(transport) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(inset, 0, inset, 0);
  row->setSpacing(spacing);
  length_ = new BarText(
      G::font(12, G::FontWeight::regular), Qt::AlignLeft, lengthMinimumWidth, [this] { return lengthText(); },
      [this] { return QStringLiteral("Length ") + lengthSeconds(transport_); });
  row->addWidget(length_, 0, Qt::AlignVCenter);
  rangeGroup_ = makeRangeGroup();
  row->addWidget(rangeGroup_, 0, Qt::AlignVCenter);
  goToGroup_ = new GButtonGroup(
      {GButtonGroup::Item(QStringLiteral("Go to Start"), QStringLiteral("caret-line-left"), std::nullopt,
                          withKey("Move the playhead to the start", TransportKeys::goToStart),
                          buttonCommand(transport, "nav.goStart", [this] { transport_.goToStart(); })),
       GButtonGroup::Item(QStringLiteral("Go to End"), QStringLiteral("caret-line-right"), std::nullopt,
                          withKey("Move the playhead to the end", TransportKeys::goToEnd),
                          buttonCommand(transport, "nav.goEnd", [this] { transport_.goToEnd(); }))},
      GButtonSize::small);
  row->addWidget(goToGroup_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  create_ = new CreateButton(jobs, operations, document);
  row->addWidget(create_, 0, Qt::AlignVCenter);
  setContent(body);
  setFixedHeight(barHeight);

  document.onSnapshotChanged(this, [this] { static_cast<BarText*>(length_)->refresh(); });
  // The progress row takes more room than the buttons it replaces (the create button, connected
  // first, has changed its face by now).
  connect(&jobs, &ExportJobs::exportStateChanged, this, &ActionBar::fitGroups);
  // The markers' tints are the theme's: a new theme needs the group made again.
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, this, [this, row] {
    GButtonGroup* fresh = makeRangeGroup();
    delete row->replaceWidget(rangeGroup_, fresh);
    rangeGroup_->hide();
    rangeGroup_->deleteLater();
    rangeGroup_ = fresh;
    fitGroups();
  });
}

int ActionBar::titledWidth() const {
  // The length, both groups, the create button and the spacer between them, spaced, inside the insets.
  return 2 * inset + length_->sizeHint().width() + rangeGroup_->titledSize().width() +
         goToGroup_->titledSize().width() + create_->sizeHint().width() + 4 * spacing;
}

void ActionBar::fitGroups() {
  // Only a window a tiling desktop makes narrower than the document window's minimum gets here
  // with too little room: squeezed, each group would cut off its second button.
  const bool compact = width() < titledWidth();
  if (compact == rangeGroup_->compact() && compact == goToGroup_->compact()) return;
  rangeGroup_->setCompact(compact);
  goToGroup_->setCompact(compact);
  if (QWidget* body = content(); body && body->layout()) body->layout()->activate();
}

void ActionBar::resizeEvent(QResizeEvent* event) {
  GPanel::resizeEvent(event);
  fitGroups();
}

GButtonGroup* ActionBar::makeRangeGroup() {
  const ZoetraPalette& palette = G::palette();
  return new GButtonGroup(
      {GButtonGroup::Item(QStringLiteral("Set Start"), QStringLiteral("flag"), palette.markerIn(),
                          withKey("Set the start to the playhead", TransportKeys::setStart),
                          buttonCommand(transport_, "trim.setStart", [this] { transport_.setStart(); })),
       GButtonGroup::Item(QStringLiteral("Set End"), QStringLiteral("flag-checkered"), palette.markerOut(),
                          withKey("Set the end to the playhead", TransportKeys::setEnd),
                          buttonCommand(transport_, "trim.setEnd", [this] { transport_.setEnd(); }))},
      GButtonSize::small);
}

QString ActionBar::lengthText() const { return QStringLiteral("Length: ") + lengthSeconds(transport_); }

QSize ActionBar::sizeHint() const { return {600, barHeight}; }

}  // namespace zoetra

#include "moc_ActionBar.cpp"
