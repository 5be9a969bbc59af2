// Inspector sections, rows and value fields.
#include "DesignSystem/Components/GInspector.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Lays out and paints inspector cards: a section stacks an optional header and its content on a
// card it paints itself, a row sets a label beside a control, and a value field shows wrapped text
// in a box. Measuring and painting go through the same font functions, and the paddings counted in
// the size hints return as offsets in the paint events; change both sides together, or text gets
// cut. The label and the value field derive their height from a width, so longer text makes them
// taller.
QFont labelFont() { return G::font(12, G::FontWeight::regular); }
QFont valueFont() { return G::font(12, G::FontWeight::regular, true); }

}  // namespace

GInspectorHeader::GInspectorHeader(const QString& title, std::optional<QString> icon, QWidget* parent)
    : QWidget(parent), text_(title.toUpper()), icon_(std::move(icon)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
}

// Hides QWidget::font(), so a font set on the widget has no effect; sizeHint() and paintEvent()
// both use this one. The letter spacing is absolute, in pixels, not a percentage.
QFont GInspectorHeader::font() {
  QFont font = G::font(10, G::FontWeight::semibold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.08);
  return font;
}

QSize GInspectorHeader::sizeHint() const {
  const QFontMetricsF metrics(font());
  // The icon's 12 plus a gap of 4 make the 16 at which paintEvent() starts the text. The gap is
  // dropped when there is no text, so an icon alone is 12 wide.
  const qreal icon = icon_ ? 12 + (text_.isEmpty() ? 0 : 4) : 0;
  return {ceilInt(icon + metrics.horizontalAdvance(text_)),
          ceilInt(std::max<qreal>(icon_ ? 12 : 0, metrics.height()))};
}

void GInspectorHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  qreal x = 0;
  if (icon_) {
    G::paintIcon(painter, QRectF(0, (height() - 12) / 2.0, 12, 12), *icon_, colours.accent());
    x = 16;
  }
  painter.setFont(font());
  painter.setPen(colours.textMuted());
  painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text_);
}

GInspectorSection::GInspectorSection(std::optional<QString> title, std::optional<QString> icon,
                                     QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
  G::followTheme(*this);
  // The margin above and below is 12 + 2 = 14, while paintEvent() draws the card 2 in from the
  // widget's edge, so the content ends up 12 from the card on all four sides.
  layout_->setContentsMargins(padding, padding + outerPadding, padding, padding + outerPadding);
  layout_->setSpacing(spacing);
  // Tests whether a title was given, not whether it has text. Without a title the icon is dropped
  // too.
  if (title) {
    header_ = new GInspectorHeader(*title, std::move(icon));
    layout_->addWidget(header_, 0, Qt::AlignLeft);
  }
}

// Adding to the layout makes the section the widget's parent, and so its owner; items stack in the
// order of the calls.
void GInspectorSection::addContent(QWidget* content) { layout_->addWidget(content); }

void GInspectorSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  const QRectF card = QRectF(rect()).adjusted(0, outerPadding, 0, -outerPadding);
  painter.fillPath(G::continuousRect(card, 8), colours.surface());
  G::strokeInside(painter, card, 8, colours.borderSubtle());
}

GInspectorLabel::GInspectorLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setFixedWidth(columnWidth);
  G::followTheme(*this);
}

// The width passed in is ignored because the column is fixed. The box is 1e6 high so that wrapping
// is never cut short, and empty text still gets the height of one line.
int GInspectorLabel::heightForWidth(int) const {
  const QFontMetricsF metrics(labelFont());
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, columnWidth, 1e6), Qt::TextWordWrap, text_);
  return ceilInt(std::max(bounds.height(), metrics.height()));
}

void GInspectorLabel::changeEvent(QEvent* event) {
  // The text colour depends on isEnabled(), which also changes when the row around the label is
  // disabled.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void GInspectorLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ZoetraPalette& colours = G::palette();
  painter.setFont(labelFont());
  painter.setPen(isEnabled() ? colours.textPrimary() : colours.textMuted());
  painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
}

// A null control is replaced by an empty widget, so control() always has something to return and
// setControl() something to replace.
GInspectorRow::GInspectorRow(const QString& label, QWidget* control, QWidget* parent)
    : QWidget(parent), label_(new GInspectorLabel(label)), control_(control ? control : new QWidget) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->addWidget(label_, 0, Qt::AlignVCenter);
  layout->addWidget(control_, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

void GInspectorRow::setControl(QWidget* control) {
  // Setting the same control again must stop here, since the steps below would end by hiding it.
  if (!control || control == control_) return;
  QWidget* previous = control_;
  control_ = control;
  // replaceWidget() returns the old layout item, which the caller must delete; that frees the item
  // only, not the widget it held.
  delete layout()->replaceWidget(previous, control, Qt::FindDirectChildrenOnly);
  // The old control is still a child of the row but no longer in its layout, so left visible it
  // would stay at its last place, under or over the new one.
  previous->hide();
  // A control that grows (a select, a value box) takes the rest of the row rather than its hint,
  // which would cut its title short; fixed ones stay at the leading edge.
  const bool grows = control->sizePolicy().expandingDirections().testFlag(Qt::Horizontal);
  // With no horizontal flag the layout gives the control the full width of its cell; AlignLeft
  // holds it to its size hint.
  layout()->setAlignment(control, grows ? Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

GValueField::GValueField(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setFocusPolicy(Qt::NoFocus);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  G::followTheme(*this);
}

void GValueField::setText(const QString& text) {
  text_ = text;
  // New text can wrap to a different number of lines, so the layout has to ask for the height
  // again; the update() after it covers text that leaves the size unchanged.
  updateGeometry();
  update();
}

// Takes off 8 of padding at each side and adds 4 above and below, as paintEvent() does. At width
// 120 the text wraps in 104, and three lines of 15 would give 45 + 8 = 53. Widths of 16 or less
// still measure with 1.
int GValueField::heightForWidth(int width) const {
  const QFontMetricsF metrics(valueFont());
  const QRectF bounds =
      metrics.boundingRect(QRectF(0, 0, std::max(1, width - 16), 1e6), Qt::TextWordWrap, text_);
  return ceilInt(std::max(bounds.height(), metrics.height()) + 8);
}

QSize GValueField::sizeHint() const {
  // The extra 1 leaves the text slightly more than its measured width, so that at this hint it
  // stays on one line: an advance of 40.2 gives 57.2, rounded up to 58, which leaves 42.
  const int width = ceilInt(QFontMetricsF(valueFont()).horizontalAdvance(text_) + 16 + 1);
  return {width, heightForWidth(width)};
}

QSize GValueField::minimumSizeHint() const { return {32, heightForWidth(32)}; }

void GValueField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  // Disabled (under a modal question) it dims as a disabled number field does; at full strength it
  // would stand out brighter than the editable fields around it.
  if (!isEnabled()) painter.setOpacity(GStepperField::disabledOpacity);
  // The opacity set above applies to everything painted from here on, so box, border and text dim
  // together.
  painter.fillPath(G::continuousRect(QRectF(rect()), 4), isEnabled() ? colours.input() : colours.surface());
  G::strokeInside(painter, QRectF(rect()), 4, colours.borderSubtle());
  painter.setFont(valueFont());
  painter.setPen(colours.textMuted());
  painter.drawText(QRectF(rect()).adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   text_);
}

}  // namespace zoetra
