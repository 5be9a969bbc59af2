// The settings window's content: the sidebar, its rows and the pane of the chosen section.
#include "Views/Settings/ZoetraSettingsView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "App/Shell/ZoetraPreferences.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GThemePicker.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/StickerLibrary.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/Settings/PerformanceSettings.h"
#include "Views/Settings/PrivacySettings.h"
#include "Views/Settings/StickerSettings.h"

namespace zoetra {

namespace {

constexpr int rowPaddingV = 4;
constexpr int rowPaddingH = 8;
constexpr int rowSpacing = 8;
constexpr int themesWidth = 501;
constexpr int themesColumns = 3;

QFont rowFont() { return G::font(12, G::FontWeight::medium); }

// The sidebar's colour behind its rows.
class SettingsSidebar : public QWidget {
 public:
  SettingsSidebar() { G::followTheme(*this); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), G::palette().panel()); }
};

QString screenName(ZoetraSettingsView::Section section) {
  return QStringLiteral("settings.") + ZoetraSettingsView::title(section).toLower();
}

}  // namespace

// --- Sidebar row ---

SettingsSidebarRow::SettingsSidebarRow(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the categories, so the keyboard and a reader can change them; a click keeps the
  // focus where it was.
  setFocusPolicy(Qt::TabFocus);
  GFocusRing::attach(*this, cornerRadius);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  G::followTheme(*this);
}

void SettingsSidebarRow::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QSize SettingsSidebarRow::sizeHint() const {
  const QFontMetrics metrics(rowFont());
  return {rowPaddingH * 2 + iconSize + rowSpacing + metrics.horizontalAdvance(text()),
          rowPaddingV * 2 + std::max(iconSize, metrics.height())};
}

void SettingsSidebarRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  if (selected_) painter.fillPath(G::continuousRect(QRectF(rect()), cornerRadius), colours.surfaceElevated());
  const QColor ink = selected_ ? colours.accent() : colours.textPrimary();
  G::paintIcon(painter, QRectF(rowPaddingH, (height() - iconSize) / 2.0, iconSize, iconSize), icon_, ink);
  painter.setFont(rowFont());
  painter.setPen(ink);
  const int left = rowPaddingH + iconSize + rowSpacing;
  painter.drawText(QRect(left, 0, width() - left - rowPaddingH, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - left - rowPaddingH));
}

// --- View ---

QString ZoetraSettingsView::title(Section section) {
  switch (section) {
    case Section::general:
      return QStringLiteral("General");
    case Section::themes:
      return QStringLiteral("Themes");
    case Section::performance:
      return QStringLiteral("Performance");
    case Section::stickers:
      return QStringLiteral("Stickers");
    case Section::privacy:
      return QStringLiteral("Privacy");
    case Section::updates:
      return QStringLiteral("Updates");
  }
  return {};
}

QString ZoetraSettingsView::icon(Section section) {
  switch (section) {
    case Section::general:
      return QStringLiteral("gearshape");
    case Section::themes:
      return QStringLiteral("paintpalette");
    case Section::performance:
      return QStringLiteral("gauge.with.dots.needle.67percent");
    case Section::stickers:
      return QStringLiteral("face.smiling");
    case Section::privacy:
      return QStringLiteral("hand.raised");
    case Section::updates:
      return QStringLiteral("arrow.triangle.2.circlepath");
  }
  return {};
}

std::optional<ZoetraSettingsView::Section> ZoetraSettingsView::section(const QString& title) {
  for (Section section : sections)
    if (ZoetraSettingsView::title(section) == title) return section;
  return std::nullopt;
}

ZoetraSettingsView::Section ZoetraSettingsView::firstSection(const Environment& environment) {
  return section(environmentValue(environment, QStringLiteral("ZOETRA_SETTINGS"))).value_or(Section::general);
}

ZoetraSettingsView::ZoetraSettingsView(QWidget* parent)
    : ZoetraSettingsView(firstSection(processEnvironment()), parent) {}

ZoetraSettingsView::ZoetraSettingsView(Section first, QWidget* parent) : QWidget(parent), section_(first) {
  const QSize size = ZoetraDesign::Layout::settingsWindowSize.toSize();
  setFixedSize(size);

  auto* sidebar = new SettingsSidebar;
  sidebar->setFixedWidth(int(ZoetraDesign::Layout::settingsSidebarWidth));
  auto* rows = new QVBoxLayout(sidebar);
  rows->setContentsMargins(12, 12, 12, 12);
  rows->setSpacing(2);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section section = sections[i];
    rows_[i] = new SettingsSidebarRow(title(section), icon(section));
    connect(rows_[i], &QAbstractButton::clicked, this, [this, section] { setSection(section); });
    rows->addWidget(rows_[i]);
  }
  rows->addStretch(1);

  auto* column = new QWidget;
  stack_ = new QVBoxLayout(column);
  stack_->setContentsMargins(24, 24, 24, 24);
  stack_->setSpacing(16);
  heading_ = new InspectorText(G::font(17, G::FontWeight::semibold), &ZoetraPalette::textPrimary, true);
  stack_->addWidget(heading_);
  stack_->addStretch(1);
  scroll_ = new GScrollView(column);
  // The scroll bar takes its width from the viewport; the trailing margin gives it back, so a pane
  // as wide as the column (the theme picker) is not cut off when it scrolls.
  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    QMargins margins = stack_->contentsMargins();
    margins.setRight(maximum > 0 ? std::max(margins.left() - bar->sizeHint().width(), 0) : margins.left());
    stack_->setContentsMargins(margins);
  });

  // The confirmation disables what it covers; the host showing it lies over the view, outside that.
  auto* body = new QWidget;
  auto* columns = new QHBoxLayout(body);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  columns->addWidget(sidebar);
  columns->addWidget(new GRule(true));
  columns->addWidget(scroll_, 1);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(body);

  confirm_ = &GConfirm::install(*body);
  GDialogHost::install(*this);
  screen_ = new ScreenNameReporter(this, screenName(section_));
  G::followTheme(*this);
  showPane();
}

SettingsSidebarRow& ZoetraSettingsView::row(Section section) const { return *rows_[std::size_t(section)]; }

void ZoetraSettingsView::setSection(Section section) {
  if (section == section_) return;
  section_ = section;
  showPane();
  screen_->setName(screenName(section_));
  emit sectionChanged();
}

void ZoetraSettingsView::showPane() {
  for (Section section : sections) row(section).setSelected(section == section_);

  heading_->setText(title(section_));
  // Made anew on every change, so a pane starts from its initial state.
  delete pane_.data();
  switch (section_) {
    case Section::general:
      pane_ = new GeneralSettings(ZoetraPreferences::shared(), ExportPresetStore::shared(), confirm_);
      break;
    case Section::themes:
      pane_ = new GThemePicker(themesWidth, themesColumns);
      break;
    case Section::performance:
      pane_ = new PerformanceSettings(confirm_);
      break;
    case Section::stickers:
      pane_ = new StickerSettings(StickerLibrary::shared());
      break;
    case Section::privacy:
      pane_ = new PrivacySettings;
      break;
    case Section::updates:
      pane_ = new UpdateSettings;
      break;
  }
  stack_->insertWidget(1, pane_);
  scroll_->verticalScrollBar()->setValue(0);
}

void ZoetraSettingsView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().base()); }

}  // namespace zoetra

#include "moc_ZoetraSettingsView.cpp"
