// Push buttons, key caps, icon buttons and button groups over one shared look.
#include "DesignSystem/Components/GButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Draws the buttons and turns Qt's events into their hover, press and click behaviour. In
// GButtonBase the events set targets on two transitions, each change repaints, and paintEvent
// hands the eased values to GButtonStyle, which calls back into the subclass's paintLabel. Group
// segments have no eased state: they fill on hover and take outline and opacity from their group,
// which lays them out and keeps a border widget above them. Size hints and painting read the same
// per-size tables, so a change to a table moves both.
template <typename T>
T bySize(GButtonSize size, std::array<T, 4> values) {
  // The enum value is the index, so each table lists mini, small, medium, large in that order.
  // Medium is index 2, which makes a medium button 30 high. Reordering GButtonSize would silently
  // shift every table.
  return values[static_cast<std::size_t>(size)];
}

qreal textWidth(const QFont& font, const QString& text) {
  return QFontMetricsF(font).horizontalAdvance(text);
}

// Icon and title side by side, centred as one line in `content`.
void paintIconAndTitle(QPainter& painter, const QRectF& content, const QString& icon, qreal iconSize,
                       const QColor& iconColor, const QString& title, const QFont& font,
                       const QColor& color) {
  const qreal titleWidth = textWidth(font, title);
  // The spacing counts only with an icon, so a lone title is truly centred. A 14 icon and a title
  // 40 wide make 60; around a centre at x = 50 the icon starts at 20 and the title at 40.
  const qreal width = (icon.isEmpty() ? 0 : iconSize + GButtonStyle::labelSpacing) + titleWidth;
  qreal x = content.center().x() - width / 2;
  if (!icon.isEmpty()) {
    G::paintIcon(painter, QRectF(x, content.center().y() - iconSize / 2, iconSize, iconSize), icon,
                 iconColor);
    x += iconSize + GButtonStyle::labelSpacing;
  }
  painter.setFont(font);
  painter.setPen(color);
  // A little slack on the right, so rounding never elides or wraps the title.
  painter.drawText(QRectF(x, content.top(), titleWidth + 1, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

}  // namespace

// ---- GButtonStyle

qreal GButtonStyle::height(GButtonSize size) { return bySize<qreal>(size, {20, 26, 30, 38}); }
qreal GButtonStyle::iconSize(GButtonSize size) { return bySize<qreal>(size, {12, 14, 15, 16}); }
qreal GButtonStyle::horizontalPadding(GButtonSize size) { return bySize<qreal>(size, {2, 8, 12, 16}); }
qreal GButtonStyle::fontSize(GButtonSize size) { return bySize<qreal>(size, {12, 12, 13, 14}); }
QFont GButtonStyle::labelFont(GButtonSize size) { return G::font(fontSize(size), G::FontWeight::medium); }

GButtonStyle::Colors GButtonStyle::colors(const ZoetraPalette& palette, GButtonRole role, bool hovered,
                                          bool pressed, bool isOn) {
  const QColor clear(0, 0, 0, 0);
  switch (role) {
    case GButtonRole::primary:
      // Pressing changes the fill but not the outline, which follows the hover alone.
      return {palette.textInverse(), hovered || pressed ? palette.accentHover() : palette.accent(),
              hovered ? palette.accentHover() : palette.accent()};
    // Here hover shows in the outline and press in the fill, so the two can be seen together.
    case GButtonRole::secondary:
      return {palette.textPrimary(), pressed ? palette.surface() : palette.surfaceElevated(),
              hovered ? palette.borderFocus() : palette.border()};
    // A ghost button that is on looks just like a hovered one, and this is the only role that
    // reads isOn. Press has no colour of its own here; only the scale in paint shows it.
    case GButtonRole::ghost:
      return {hovered || isOn ? palette.textPrimary() : palette.textSecondary(),
              hovered || isOn ? palette.accentSubtle() : clear, clear};
    case GButtonRole::danger:
      return {palette.error(), hovered ? G::withAlpha(palette.error(), 0.1) : clear,
              hovered ? palette.error() : clear};
  }
  return {};
}

// Mixes the settled colours in two steps: rest towards hovered by the hover progress, then that
// result towards pressed by the press progress.
GButtonStyle::Colors GButtonStyle::colorsAt(const ZoetraPalette& palette, double hover, double press) const {
  const Colors rest = colors(palette, role, false, false, isOn);
  const Colors hovered = colors(palette, role, true, false, isOn);
  // The pressed colours come in a hovered and an unhovered form, chosen at the halfway point. At
  // hover 0.4 a pressed secondary button heads for the plain border, at 0.5 for the focus border.
  // With press at 0 the choice has no effect.
  const Colors pressed = colors(palette, role, hover >= 0.5, true, isOn);
  const auto at = [&](QColor Colors::*part) {
    // The press is clamped for the colours only, since an overshoot past 1 would mix beyond the
    // pressed colour; the scale in paint takes the raw value.
    return G::mix(G::mix(rest.*part, hovered.*part, hover), pressed.*part, std::clamp(press, 0.0, 1.0));
  };
  return {at(&Colors::label), at(&Colors::background), at(&Colors::border)};
}

void GButtonStyle::paint(QPainter& painter, const QRectF& bounds, double hover, double press, bool enabled,
                         const LabelPainter& label) const {
  const Colors now = colorsAt(G::palette(), hover, press);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Multiplied into the painter's present opacity, so a caller that already fades the painter
  // keeps its fade.
  painter.setOpacity(painter.opacity() * (enabled ? 1 : disabledOpacity));
  // The spring may carry the press a little past 1; the scale follows it.
  const qreal scale = 1 - (1 - pressedScale) * press;
  const QPointF centre = bounds.center();
  // Moving the centre to the origin and back makes the button shrink about its middle instead of
  // its top left corner. Fully pressed, a button 100 wide is drawn 97 wide, 1.5 in from each side.
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.translate(-centre);
  painter.setPen(Qt::NoPen);
  painter.setBrush(now.background);
  painter.drawPath(G::continuousRect(bounds, cornerRadius));
  G::strokeInside(painter, bounds, cornerRadius, now.border);
  const qreal padding = horizontalPadding(size);
  // The label is drawn before restore, so it shrinks and fades together with the background, and
  // whatever font or pen it sets is undone afterwards.
  label(painter, bounds.adjusted(padding, 0, -padding, 0), now.label);
  painter.restore();
}

// ---- GButtonBase

GButtonBase::GButtonBase(GButtonRole role, GButtonSize size, bool isOn, Action action, QWidget* parent)
    : QAbstractButton(parent),
      style_(role, size, isOn),
      action_(std::move(action)),
      hover_(new G::Transition(this)),
      press_(new G::Transition(this)) {
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this, GButtonStyle::cornerRadius);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  G::followTheme(*this);
  // QWidget::update has several overloads; qOverload picks the one without arguments, which
  // repaints the whole widget.
  connect(hover_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  connect(press_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  // Qt also emits released when a held pointer leaves the button and pressed when it comes back,
  // so the press look follows the drag and not just the mouse button.
  connect(this, &QAbstractButton::pressed, this,
          [this] { press_->setTarget(true, ZoetraMotion::interaction()); });
  connect(this, &QAbstractButton::released, this,
          [this] { press_->setTarget(false, ZoetraMotion::interaction()); });
  // The lambda reads action_ at the time of the click, so setAction takes effect without a new
  // connection. An empty action makes the click do nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Qt delivers no click to a disabled button; the check keeps a programmatic click() inert too.
    if (isEnabled() && action_) action_();
  });
}

// An unchanged value returns early, so isOnChanged tells of real changes only and a listener that
// sets the same value back cannot loop. The new colours appear at once, as just hover and press
// are eased.
void GButtonBase::setOn(bool on) {
  if (on == style_.isOn) return;
  style_.isOn = on;
  update();
  emit isOnChanged();
}

// The role decides colours alone, not the size, so a repaint is enough and the layout is left as
// it is.
void GButtonBase::setRole(GButtonRole role) {
  if (role == style_.role) return;
  style_.role = role;
  update();
}

double GButtonBase::hoverProgress() const { return hover_->value(); }
double GButtonBase::pressProgress() const { return press_->value(); }

// hovering_ flips at once while hover_ eases towards it, so hovering() can be true while
// hoverProgress() is still near 0.
void GButtonBase::setHovering(bool hovering) {
  hovering_ = hovering;
  hover_->setTarget(hovering, ZoetraMotion::hover());
}

void GButtonBase::enterEvent(QEnterEvent* event) {
  setHovering(true);
  QAbstractButton::enterEvent(event);
}

void GButtonBase::leaveEvent(QEvent* event) {
  setHovering(false);
  QAbstractButton::leaveEvent(event);
}

void GButtonBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style_.paint(
      painter, QRectF(rect()), hover_->value(), press_->value(), isEnabled(),
      [this](QPainter& p, const QRectF& content, const QColor& color) { paintLabel(p, content, color); });
}

// ---- GButton

GButton::GButton(const QString& title, const QString& systemImage, GButtonRole role, GButtonSize size,
                 bool isOn, Action action, QWidget* parent)
    : GButtonBase(role, size, isOn, std::move(action), parent), title_(title), systemImage_(systemImage) {}

// The width follows the title, so the layout is told as well as the painter. The signal comes
// last, when listeners already read the new title and size hint.
void GButton::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  updateGeometry();
  update();
  emit titleChanged();
}

void GButton::setSystemImage(const QString& name) {
  if (name == systemImage_) return;
  systemImage_ = name;
  updateGeometry();
  update();
  emit systemImageChanged();
}

QSize GButton::sizeHint() const {
  const GButtonSize size = buttonSize();
  qreal label = textWidth(GButtonStyle::labelFont(size), title_);
  if (!systemImage_.isEmpty()) label += GButtonStyle::iconSize(size) + GButtonStyle::labelSpacing;
  // Rounded up, since a fraction cut off would leave the title too little room. A medium title
  // 41.3 wide with an icon gives 41.3 + 15 + 6 + 2 * 12 = 86.3, so 87 by 30.
  return {static_cast<int>(std::ceil(label + 2 * GButtonStyle::horizontalPadding(size))),
          static_cast<int>(GButtonStyle::height(size))};
}

void GButton::paintLabel(QPainter& painter, const QRectF& content, const QColor& color) {
  paintIconAndTitle(painter, content, systemImage_, GButtonStyle::iconSize(buttonSize()), color, title_,
                    GButtonStyle::labelFont(buttonSize()), color);
}

// ---- GIconButton

GIconButton::GIconButton(const QString& systemImage, const QString& label, GButtonRole role, GButtonSize size,
                         bool isOn, Action action, QWidget* parent)
    : GButtonBase(role, size, isOn, std::move(action), parent), systemImage_(systemImage), label_(label) {
  setTooltipText(label);
  // The label as a built-in tooltip: it gives way inside a view with a tooltip of its own.
  GTooltip::attach(*this, label, false, true);
}

// Hides the style's table of the same job: an icon standing alone is 16 in every size but mini,
// where a titled small or medium button has 14 or 15.
qreal GIconButton::iconSize(GButtonSize size) { return size == GButtonSize::mini ? 12 : 16; }

// The icon's square depends on the button size alone, so another icon needs a repaint but no new
// layout, unlike in GButton.
void GIconButton::setSystemImage(const QString& name) {
  if (name == systemImage_) return;
  systemImage_ = name;
  update();
  emit systemImageChanged();
}

void GIconButton::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  // The stored text and the attached tooltip are separate copies of the label, so both have to be
  // renewed here.
  setTooltipText(label);
  // The built-in tooltip says the label it was made with: a new label needs a new one.
  if (GTooltip* old = GTooltip::of(*this); old && old->builtIn()) delete old;
  // The old built-in tooltip must be gone before this attach. A tooltip that is not built in is
  // not deleted above.
  GTooltip::attach(*this, label, false, true);
  emit labelChanged();
}

QSize GIconButton::sizeHint() const {
  const GButtonSize size = buttonSize();
  // A medium button comes to 16 + 2 * 12 = 40 wide and 30 high, a mini one to 12 + 2 * 2 = 16 wide
  // and 20 high.
  return {static_cast<int>(iconSize(size) + 2 * GButtonStyle::horizontalPadding(size)),
          static_cast<int>(GButtonStyle::height(size))};
}

void GIconButton::paintLabel(QPainter& painter, const QRectF& content, const QColor& color) {
  // On a 40 by 30 medium button the centre is (20, 15), so the icon's square starts at (12, 7).
  const qreal side = iconSize(buttonSize());
  G::paintIcon(painter, QRectF(content.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
               systemImage_, color);
}

// ---- GKeyCap

namespace {
constexpr qreal keyCapRadius = 2;
// Both sizeHint and paintEvent take the font from here; measuring with another font than the one
// drawn would cut the text or leave it loose.
QFont keyCapFont() { return G::font(10, G::FontWeight::regular, true); }
}  // namespace

GKeyCap::GKeyCap(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
}

void GKeyCap::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
  emit textChanged();
}

QSize GKeyCap::sizeHint() const {
  const QFontMetricsF metrics(keyCapFont());
  // The text is drawn centred, so the extra 8 becomes about 4 on each side and the 4 below about 2
  // above and under it. Text 10.4 wide gives 18.4, rounded up to 19.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 8)),
          static_cast<int>(std::ceil(metrics.height() + 4))};
}

void GKeyCap::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.surface());
  painter.drawPath(G::continuousRect(bounds, keyCapRadius));
  G::strokeInside(painter, bounds, keyCapRadius, palette.border());
  painter.setFont(keyCapFont());
  painter.setPen(palette.textSecondary());
  painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

// ---- GButtonGroupSegment

qreal GButtonGroupSegment::height(GButtonSize size) { return bySize<qreal>(size, {18, 24, 28, 36}); }
qreal GButtonGroupSegment::horizontalPadding(GButtonSize size) {
  return bySize<qreal>(size, {10, 8, 10, 10});
}
qreal GButtonGroupSegment::fontSize(GButtonSize size) { return bySize<qreal>(size, {12, 12, 13, 13}); }

GButtonGroupSegment::GButtonGroupSegment(Item item, GButtonSize size, GButtonGroup& group)
    : QAbstractButton(&group), item_(std::move(item)), size_(size), group_(group) {
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this, 4);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // An item may come without an action, and calling an empty std::function would throw.
    if (isEnabled() && item_.action) item_.action();
  });
  GTooltip::attach(*this, item_.help, true);
}

QColor GButtonGroupSegment::iconColor() const {
  // The palette is asked at each call, so an untinted icon takes the current theme's colour, while
  // a tint stays the same in every theme.
  return item_.iconTint.value_or(G::palette().textSecondary());
}

void GButtonGroupSegment::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  updateGeometry();
  update();
}

QSize GButtonGroupSegment::sizeHint() const {
  // Compact counts only for a segment with an icon; one without keeps its title and full width, as
  // it would otherwise have nothing to show. paintEvent makes the same test, and the two must
  // agree.
  if (compact_ && item_.systemImage)
    return {static_cast<int>(std::ceil(GButtonStyle::iconSize(size_) + 2 * horizontalPadding(size_))),
            static_cast<int>(height(size_))};
  return titledSize();
}

// Leaves compact_ out on purpose of the result: a bar can ask how much room the titles would take
// while they are hidden. A medium title 50 wide with an icon needs 50 + 15 + 6 + 2 * 10 = 91.
QSize GButtonGroupSegment::titledSize() const {
  qreal label = textWidth(G::font(fontSize(size_), G::FontWeight::medium), item_.title);
  if (item_.systemImage) label += GButtonStyle::iconSize(size_) + GButtonStyle::labelSpacing;
  return {static_cast<int>(std::ceil(label + 2 * horizontalPadding(size_))), static_cast<int>(height(size_))};
}

void GButtonGroupSegment::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void GButtonGroupSegment::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void GButtonGroupSegment::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Each widget paints with a painter of its own, so the group's opacity does not carry over to
  // its children and has to be set here again.
  painter.setOpacity(group_.opacity());
  if (hovering_) {
    // Clipped to the group's outline, so the end segments' fill follows the outer corners.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accentSubtle());
    // The outline is in the group's coordinates, so a segment at x = 61 moves it 61 to the left
    // before use. Cutting it with the segment's own rectangle leaves square edges towards the
    // neighbours. The lambda is there because addRect returns nothing and the path is needed as an
    // argument.
    painter.drawPath(group_.outline().translated(-QPointF(pos())).intersected(QPainterPath([this] {
      QPainterPath own;
      own.addRect(QRectF(rect()));
      return own;
    }())));
  }
  const qreal padding = horizontalPadding(size_);
  if (compact_ && item_.systemImage) {
    const qreal icon = GButtonStyle::iconSize(size_);
    G::paintIcon(painter, QRectF(QRectF(rect()).center() - QPointF(icon, icon) / 2, QSizeF(icon, icon)),
                 *item_.systemImage, iconColor());
    // Returns before the title is drawn; accessibleName still gives it to a reader.
    return;
  }
  paintIconAndTitle(painter, QRectF(rect()).adjusted(padding, 0, -padding, 0),
                    item_.systemImage.value_or(QString()), GButtonStyle::iconSize(size_), iconColor(),
                    item_.title, G::font(fontSize(size_), G::FontWeight::medium), palette.textPrimary());
}

// ---- GButtonGroup

namespace {
// Draws the group's outline above the segments' hover fills.
class GroupBorder : public QWidget {
 public:
  explicit GroupBorder(GButtonGroup& group) : QWidget(&group), group_(group) {
    // This widget covers the whole group from above, so without the attribute it would take the
    // hover and clicks meant for the segments.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(group_.opacity());
    G::strokeInside(painter, QRectF(rect()), GButtonGroup::cornerRadius, G::palette().border());
  }

 private:
  GButtonGroup& group_;
};
}  // namespace

GButtonGroup::GButtonGroup(QList<Item> items, GButtonSize size, QWidget* parent)
    : QWidget(parent), border_(nullptr), size_(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The list was taken by value, so its items can be moved into the segments. Each segment is a
  // child of the group, which thereby owns it.
  for (Item& item : items) segments_.append(new GButtonGroupSegment(std::move(item), size, *this));
  border_ = new GroupBorder(*this);
  // Segments and border are siblings, so their stacking order decides who paints last. A segment
  // added later would need the border raised again.
  border_->raise();
  G::followTheme(*this);
  for (GButtonGroupSegment* segment : segments_) G::followTheme(*segment);
  G::followTheme(*border_);
  // Gives the segments their positions before the first resize, so dividerRects is already right.
  // The height used here is that of a group not yet laid out; resizeEvent puts it right later.
  layoutSegments();
}

qreal GButtonGroup::opacity() const { return isEnabled() ? 1 : GButtonStyle::disabledOpacity; }

QPainterPath GButtonGroup::outline() const { return G::continuousRect(QRectF(rect()), cornerRadius); }

QSize GButtonGroup::sizeHint() const {
  // One pixel for each divider, one fewer than the segments, with an empty group kept at 0 instead
  // of -1. Segments of 60, 70 and 80 make 2 + 210 = 212.
  int width = segments_.isEmpty() ? 0 : static_cast<int>(segments_.size()) - 1;
  for (const GButtonGroupSegment* segment : segments_) width += segment->sizeHint().width();
  return {width, static_cast<int>(GButtonGroupSegment::height(size_))};
}

void GButtonGroup::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  // The segments switch first, because layoutSegments reads their size hints. The layout is done
  // here directly, since a group whose own size stays the same gets no resize event.
  for (GButtonGroupSegment* segment : segments_) segment->setCompact(compact);
  layoutSegments();
  updateGeometry();
}

QSize GButtonGroup::titledSize() const {
  int width = segments_.isEmpty() ? 0 : static_cast<int>(segments_.size()) - 1;
  for (const GButtonGroupSegment* segment : segments_) width += segment->titledSize().width();
  return {width, static_cast<int>(GButtonGroupSegment::height(size_))};
}

// Taken from the segments' present positions: a divider fills the free pixel just left of every
// segment but the first. A segment at x = 61 has its divider at x = 60.
QList<QRect> GButtonGroup::dividerRects() const {
  QList<QRect> dividers;
  for (qsizetype i = 1; i < segments_.size(); ++i)
    dividers.append(QRect(segments_[i]->x() - 1, 0, 1, height()));
  return dividers;
}

void GButtonGroup::layoutSegments() {
  int x = 0;
  for (GButtonGroupSegment* segment : segments_) {
    // Leaves the pixel for the divider before every segment after the first. Widths of 60, 70 and
    // 80 put the segments at 0, 61 and 132 and end at 212, the width sizeHint gives; the two sums
    // must change together.
    if (x > 0) x += 1;
    // The width is the segment's own hint, so a wider group leaves space at its right end and a
    // narrower one cuts off the last segments. Only the height follows the group.
    segment->setGeometry(x, 0, segment->sizeHint().width(), height());
    x += segment->width();
  }
  border_->setGeometry(rect());
}

void GButtonGroup::resizeEvent(QResizeEvent* event) {
  layoutSegments();
  QWidget::resizeEvent(event);
}

void GButtonGroup::changeEvent(QEvent* event) {
  // The enabled state feeds opacity(), so the background has to be drawn again when it changes.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void GButtonGroup::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity());
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.surfaceElevated());
  painter.drawPath(outline());
  // Drawn by the group itself, as the segments leave these pixels uncovered. Qt paints children
  // after their parent, so hover fills and the outline land on top of this background.
  for (const QRect& divider : dividerRects()) painter.fillRect(divider, palette.border());
}

}  // namespace zoetra
