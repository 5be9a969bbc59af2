// The toolbar item.
#include "DesignSystem/Components/GToolbarItem.h"

#include <QPainter>
#include <cmath>

#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {
// Lays out and paints a toolbar button as a 22-pixel icon over a small title, or as the icon alone
// when compact. Measuring and painting share titleFont() and the same spacings, so the size asked
// for is the size the painting needs. Pointer entry and exit steer the hover_ transition, whose
// changes trigger repaints that take their colour from color().
QFont titleFont() { return G::font(11, G::FontWeight::medium); }
}  // namespace

GToolbarItem::GToolbarItem(const QString& title, const QString& systemImage, bool active,
                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), systemImage_(systemImage), active_(active), hover_(new G::Transition(this)) {
  setText(title);
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
  connect(hover_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
    if (isEnabled() && action) action();
  });
  // Attached as built-in, so an active tooltip on an enclosing widget takes precedence over this
  // one.
  GTooltip::attach(*this, title, false, true);
}

void GToolbarItem::setActive(bool active) {
  active_ = active;
  update();
}

QColor GToolbarItem::color() const {
  const ZoetraPalette& colours = G::palette();
  if (active_) return colours.accent();
  return G::mix(colours.textSecondary(), colours.textPrimary(), hover_->value());
}

void GToolbarItem::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  // The size policy is Fixed, so the layout has to be told to ask for sizeHint() again; a repaint
  // alone would leave the old width.
  updateGeometry();
  update();
}

QSize GToolbarItem::titledSize() const {
  const QFontMetricsF metrics(titleFont());
  const int width = std::max(minimumWidth, static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))));
  // With a text height of 14 this gives 4 + 22 + 3 + 14 + 4 = 47.
  return {width, static_cast<int>(std::ceil(4 + 22 + 3 + metrics.height() + 4))};
}

QSize GToolbarItem::sizeHint() const {
  const QSize titled = titledSize();
  return compact_ ? QSize(compactWidth, titled.height()) : titled;
}

void GToolbarItem::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovering_ = true;
  // Nothing runs on a disabled item, its hover look included.
  hover_->setTarget(isEnabled(), ZoetraMotion::hover());
}

void GToolbarItem::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovering_ = false;
  hover_->setTarget(false, ZoetraMotion::hover());
}

void GToolbarItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(disabledOpacity);
  const QColor colour = color();
  const QFontMetricsF metrics(titleFont());
  if (compact_) {
    G::paintIcon(painter, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22), systemImage_, colour);
    return;
  }
  const qreal contentHeight = 22 + 3 + metrics.height();
  // At height 47 with 14-pixel text the content is 39 high, so top is 4 and the title starts at
  // 29, past the icon's 22 and the gap of 3.
  const qreal top = (height() - contentHeight) / 2;
  G::paintIcon(painter, QRectF((width() - 22) / 2.0, top, 22, 22), systemImage_, colour);
  painter.setFont(titleFont());
  painter.setPen(colour);
  painter.drawText(QRectF(0, top + 25, width(), metrics.height()),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace zoetra
