// A gallery of every control in the current theme.
#include "DesignSystem/Components/GComponentShowcase.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GToolbarItem.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

namespace {

// One line of text in a palette role; grows to fit, never elides.
class GHeading : public QWidget, public GAccessibleControl {
 public:
  // The text is a callback, asked again for every measurement and paint, so a heading that names
  // the theme never shows a stale copy.
  explicit GHeading(std::function<QString()> text, QWidget* parent = nullptr)
      : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::themeDidChange, this, [this] {
      // A theme change can alter the text and with it the width, so the layout must ask for the
      // size again; a repaint alone would leave the old width.
      updateGeometry();
      update();
    });
  }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // Rounds up after adding one spare pixel, so fractional glyph widths are not cut: an advance
    // of 210.3 gives 212.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_()) + 1)),
            static_cast<int>(std::ceil(metrics.height()))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return text_(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // This is the class's own static font(), the one sizeHint measures with, so the drawn text
    // fits the hinted size.
    painter.setFont(font());
    painter.setPen(G::palette().textPrimary());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_());
  }

 private:
  // Hides QWidget::font(), so calling setFont on a heading changes neither its size nor its look.
  static QFont font() { return G::font(17, G::FontWeight::semibold); }

  std::function<QString()> text_;
};

}  // namespace

// layout_ is built on column_, so column_ has to stay declared before layout_ in the class;
// members are initialised in declaration order.
GShowcaseFrame::GShowcaseFrame(QWidget* parent)
    : QWidget(parent), column_(new QWidget), layout_(new QVBoxLayout(column_)) {
  G::installWidgetLayer();
  G::followTheme(*this);
  layout_->setContentsMargins(padding, padding, padding, padding);
  layout_->setSpacing(sectionSpacing);
  layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Added first, which keeps the heading above every section a subclass appends later. The
  // captured frame is an ancestor of the heading, so it outlives the callback's use.
  addSection(new GHeading([this] { return headingText(); }));
  scroll_ = new GScrollView(column_, this);
  auto* outer = new QVBoxLayout(this);
  // The outer margins are zero because the padding sits on the column inside the scroll view,
  // where it scrolls along with the content.
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
}

// The left alignment keeps a section at its own preferred width instead of stretching it across
// the column. Adding it to the layout also gives it column_ as its parent, which then owns it.
void GShowcaseFrame::addSection(QWidget* section) { layout_->addWidget(section, 0, Qt::AlignLeft); }

// The row takes ownership of the widgets through its layout but has no parent itself until the
// caller places it, as addSection does.
QWidget* GShowcaseFrame::row(const QList<QWidget*>& widgets, int spacing) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* widget : widgets) layout->addWidget(widget, 0, Qt::AlignVCenter);
  return row;
}

// Reads the theme manager on each call, so the heading needs only a relayout and repaint after a
// theme change.
QString GShowcaseFrame::headingText() const {
  return QStringLiteral("Zoetra design system · ") + ZoetraThemeManager::shared().resolvedID().rawValue();
}

void GShowcaseFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().base());
}

// The base constructor has already set up the heading and scroll view, so sections appear below
// them in the order of the calls here.
GComponentShowcase::GComponentShowcase(QWidget* parent) : GShowcaseFrame(parent) {
  auto* disabled = new GButton(QStringLiteral("Disabled"), {}, GButtonRole::secondary, GButtonSize::medium);
  // An explicit disable survives reparenting, so the button stays disabled once the row adopts it.
  disabled->setEnabled(false);
  addSection(
      row({new GButton(QStringLiteral("Create"), QStringLiteral("wand.and.stars"), GButtonRole::primary,
                       GButtonSize::large),
           new GButton(QStringLiteral("Secondary"), {}, GButtonRole::secondary, GButtonSize::medium),
           new GButton(QStringLiteral("Ghost"), {}, GButtonRole::ghost, GButtonSize::medium),
           new GButton(QStringLiteral("Delete"), {}, GButtonRole::danger, GButtonSize::medium), disabled},
          8));
  addSection(new GButtonGroup(
      {GButtonGroup::Item(QStringLiteral("Set Start")), GButtonGroup::Item(QStringLiteral("Set End"))},
      GButtonSize::medium));
  auto* disabledItem = new GToolbarItem(QStringLiteral("Disabled"), QStringLiteral("crop"), false, {});
  disabledItem->setEnabled(false);
  addSection(
      row({new GToolbarItem(QStringLiteral("Resize"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
                            false, {}),
           new GToolbarItem(QStringLiteral("Settings"), QStringLiteral("gearshape"), true, {}), disabledItem},
          0));
  // Besides building the section, this call sets the pointers behind checkbox(), stepper(),
  // speed(), colourCount() and loopType(). Those accessors dereference without a check, so the
  // call must remain unconditional.
  addSection(inspectorColumn());
  addSection(row(
      {new GBadge(QStringLiteral("Estimate"), GBadgeTone::info),
       new GBadge(QStringLiteral("Clamped"), GBadgeTone::warning, QStringLiteral("exclamationmark.triangle")),
       new GStatusLine(QStringLiteral("GIF delays are whole hundredths: 8, 8, 9 cs"), GBadgeTone::info),
       new GSpinner},
      8));
  auto* progress = new GProgressBar(0.4, QStringLiteral("Export"));
  // Sections are not stretched to the column, so the bar gets a definite width here.
  progress->setFixedWidth(200);
  addSection(progress);
  // Both callbacks are real lambdas with empty bodies, so they can be called and have no effect.
  addSection(new GBanner(
      QStringLiteral("Couldn't export"), QStringLiteral("The disk is full."), GBadgeTone::error,
      QStringLiteral("Retry"), [] {}, [] {}));
  addSection(
      new GToast(QStringLiteral("GIF created"), QStringLiteral("clip.gif · 2.4 MB"),
                 {new GButton(QStringLiteral("Reveal"), {}, GButtonRole::secondary, GButtonSize::small)}));
  addSection(new GDropZone(QStringLiteral("Drop a video"), QStringLiteral("Or open a movie to start a GIF"),
                           QStringLiteral("film"), false, QStringLiteral("Open…"), [] {}));
  addSection(new GCheckerboardSample);
}

// Returns a parentless column; the constructor passes it to addSection, which gives it an owner.
QWidget* GComponentShowcase::inspectorColumn() {
  auto* column = new QWidget;
  // One fixed width lets the rows and sliders line up, whatever their own preferred widths are.
  column->setFixedWidth(320);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  stepper_ = new GStepperField(QStringLiteral("Frames Per Second"), 12, StepperModel{1, 50, 1});
  layout->addWidget(new GInspectorRow(QStringLiteral("Frames Per Second"), stepper_));
  // A fixed sample text that agrees with the stepper's starting value, 1000 / 12 = 83.3, cut to
  // 83. It does not follow the stepper when that changes.
  layout->addWidget(
      new GInspectorRow(QStringLiteral("Frame Delay"), new GValueField(QStringLiteral("83 ms"))));
  checkbox_ = new GCheckbox(QStringLiteral("Calculate Frame Count & Delay"), true);
  layout->addWidget(checkbox_, 0, Qt::AlignLeft);
  QList<GSelectOption> loops;
  // The title fills the first two fields alike, so the initial "Normal" passed to GSelect matches
  // the first option. fromUtf8 is needed because QStringLiteral takes only a literal, not a loop
  // variable.
  for (const char* title : {"Normal", "Reverse", "Bounce"})
    loops.append(GSelectOption{QString::fromUtf8(title), QString::fromUtf8(title), {}, {}, {}});
  loopType_ = new GSelect(QStringLiteral("Loop Type"), QStringLiteral("Normal"), loops);
  layout->addWidget(new GInspectorRow(QStringLiteral("Loop Type"), loopType_));
  // Drops the fraction rather than rounding: 99.9 reads "99".
  const auto whole = [](double value) { return QString::number(static_cast<long long>(std::trunc(value))); };
  speed_ = new GSlider(QStringLiteral("Speed"), 100, SliderModel{25, 400, 5}, 7, false, false,
                       [whole](double value) { return whole(value) + QLatin1Char('%'); });
  layout->addWidget(speed_);
  colours_ = new GSlider(QStringLiteral("Color Count"), 96, SliderModel{2, 256, 1}, 0, true, false, whole);
  layout->addWidget(colours_);
  return column;
}

// With no parent the gallery is a top-level window. It is returned hidden and unowned, so the
// caller has to show it and see to its deletion.
GComponentShowcase* GComponentShowcase::makeWindow() {
  auto* showcase = new GComponentShowcase;
  showcase->setWindowTitle(QStringLiteral("Zoetra Design System"));
  showcase->resize(windowWidth, windowHeight);
  return showcase;
}

}  // namespace zoetra
