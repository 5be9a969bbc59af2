// Banners, toasts and drop zones.
#include "DesignSystem/Components/GFeedback.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Measures, places and paints three feedback widgets by hand: text, icons and surfaces go straight
// through QPainter, and the buttons are child widgets. In each widget the size hint or layout and
// the painting share the same fonts, gaps and text widths, so a change to one of these has to be
// made in both. Colours are read from the current palette during painting and not stored. The
// toast's shadow is a separate sibling widget, which an event filter on the card keeps in step
// with it.
QFont titleFont() { return G::font(12, G::FontWeight::medium); }
QFont lineFont() { return G::font(11, G::FontWeight::regular); }

// Height of `text` wrapped into `width`; at least one line.
qreal wrappedHeight(const QFont& font, const QString& text, qreal width, int flags = Qt::TextWordWrap) {
  const QFontMetricsF metrics(font);
  // The rectangle is 1e6 tall so that only the width limits the text. The width is held to at
  // least 1 because a narrow widget can leave nothing, or less than nothing, for the text.
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e6), flags, text);
  return std::max(bounds.height(), metrics.height());
}

}  // namespace

// ---- GBanner

GBanner::GBanner(const QString& title, std::optional<QString> message, GBadgeTone tone,
                 std::optional<QString> actionTitle, std::function<void()> action,
                 std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), title_(title), message_(std::move(message)), tone_(tone) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // A button that is not wanted stays null, and trailingWidth(), heightForWidth() and
  // resizeEvent() each test for that. The buttons are children of the banner, so Qt deletes them
  // with it.
  if (actionTitle && action)
    actionButton_ = new GButton(*actionTitle, {}, GButtonRole::secondary, GButtonSize::small, false,
                                std::move(action), this);
  if (dismiss)
    dismissButton_ = new GIconButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), GButtonRole::ghost,
                                     GButtonSize::small, false, std::move(dismiss), this);
  G::followTheme(*this);
}

QColor GBanner::toneColor(const ZoetraPalette& palette, GBadgeTone tone) {
  return GTone::badgeColor(palette, tone);
}

QString GBanner::icon(GBadgeTone tone) {
  // A tone without a status icon falls back to the info circle, so paintEvent() has an icon name
  // for it too.
  return GTone::statusIcon(tone).value_or(QStringLiteral("info.circle"));
}

// Without buttons this is 8 + 8 = 16. One button 60 wide makes it 16 + 8 + 60 = 84, and a banner
// 400 wide then leaves 400 - 34 - 12 - 84 = 270 for the text.
int GBanner::trailingWidth() const {
  // The row's spacing around the spacer, and the spacer's least width.
  int width = spacing + spacing;
  for (const QWidget* button :
       {static_cast<const QWidget*>(actionButton_), static_cast<const QWidget*>(dismissButton_)})
    if (button) width += spacing + button->sizeHint().width();
  return width;
}

qreal GBanner::textWidth(int width) const {
  return std::max<qreal>(1, width - textLeft() - padding - trailingWidth());
}

qreal GBanner::textHeight(qreal width) const {
  qreal height = wrappedHeight(titleFont(), title_, width);
  // The 2 is the gap between title and message; paintEvent() adds the same 2 when it places the
  // message, and the two must stay equal.
  if (message_) height += 2 + wrappedHeight(lineFont(), *message_, width);
  return height;
}

// The tallest of icon, text and buttons decides. Text 45 high beside a button 24 high gives 12 +
// 45 + 12 = 69.
int GBanner::heightForWidth(int width) const {
  // A box layout asks with the column's width even when the banner may not grow that wide.
  width = std::min(width, maximumWidth());
  qreal content = std::max<qreal>(iconSize, textHeight(textWidth(width)));
  for (const QWidget* button :
       {static_cast<const QWidget*>(actionButton_), static_cast<const QWidget*>(dismissButton_)})
    if (button) content = std::max<qreal>(content, button->sizeHint().height());
  return ceilInt(padding + content + padding);
}

QSize GBanner::sizeHint() const {
  qreal text = QFontMetricsF(titleFont()).horizontalAdvance(title_);
  if (message_) text = std::max(text, QFontMetricsF(lineFont()).horizontalAdvance(*message_));
  // This is the width at which neither text needs to wrap. textWidth() later takes the same terms
  // off again and gets back at least text + 1; the spare 1 keeps rounding from pushing the last
  // word onto a second line.
  const int width = ceilInt(textLeft() + text + 1 + trailingWidth() + padding);
  return {width, heightForWidth(width)};
}

QSize GBanner::minimumSizeHint() const {
  // 48 is the least text width asked for, so without buttons the minimum is 34 + 48 + 16 + 12 =
  // 110. The height belongs to that narrow width, with the text wrapped to match.
  const int width = textLeft() + 48 + trailingWidth() + padding;
  return {width, heightForWidth(width)};
}

void GBanner::resizeEvent(QResizeEvent* event) {
  // Right-aligned at the top of the row, the dismiss button last.
  int right = width() - padding;
  // Placement runs from right to left. In a banner 400 wide, a dismiss button 24 wide lands at 388
  // - 24 = 364, and an action button 60 wide then ends at 356 and starts at 296.
  for (QWidget* button : {static_cast<QWidget*>(dismissButton_), static_cast<QWidget*>(actionButton_)}) {
    if (!button) continue;
    const QSize size = button->sizeHint();
    button->setGeometry(right - size.width(), padding, size.width(), size.height());
    right -= size.width() + spacing;
  }
  QWidget::resizeEvent(event);
}

void GBanner::paintEvent(QPaintEvent*) {
  const ZoetraPalette& colours = G::palette();
  const QColor tone = toneColor(colours, tone_);
  const QRectF bounds(rect());
  const QPainterPath shape = G::continuousRect(bounds, cornerRadius);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.surfaceElevated());
  painter.drawPath(shape);
  // The tint is only a tenth opaque, so it needs the surface fill of the same shape beneath it;
  // alone it would let the parent show through.
  painter.setBrush(G::withAlpha(tone, 0.1));
  painter.drawPath(shape);
  G::strokeInside(painter, bounds, cornerRadius, G::withAlpha(tone, 0.45));

  G::paintIcon(painter, QRectF(padding, padding, iconSize, iconSize), icon(tone_), tone);
  // This is the text width heightForWidth() measured with, so the lines break as they did when the
  // height was worked out. `this->` is needed because the new local already hides the method
  // inside its own initialiser.
  const qreal width = textWidth(this->width());
  const qreal titleHeight = wrappedHeight(titleFont(), title_, width);
  painter.setFont(titleFont());
  painter.setPen(colours.textPrimary());
  painter.drawText(QRectF(textLeft(), padding, width, titleHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title_);
  if (message_) {
    painter.setFont(lineFont());
    painter.setPen(colours.textSecondary());
    painter.drawText(
        QRectF(textLeft(), padding + titleHeight + 2, width, wrappedHeight(lineFont(), *message_, width)),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *message_);
  }
}

// ---- GToast

namespace {

// Paints the shadow of the card it lies under; the card's rectangle is its own inset by the margin.
class ShadowWidget : public QWidget {
 public:
  ShadowWidget(QWidget& parent, const ZoetraDesign::ShadowStyle& style, qreal cornerRadius)
      : QWidget(&parent), style_(style), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // sync() grows this widget by the same margin(), so the inset gives back the card's size. With
    // a margin of 20, a 420 x 60 card gets a 460 x 100 widget, and the shadow is painted for a 420
    // x 60 rectangle at (20, 20).
    const qreal m = GFloatingShadow::margin(style_);
    ZoetraShadow::paint(painter, QRectF(rect()).adjusted(m, m, -m, -m), cornerRadius_, style_);
  }

 private:
  ZoetraDesign::ShadowStyle style_;
  qreal cornerRadius_;
};

}  // namespace

// As a QObject child of the card, this object is deleted with it. The sync() here serves a card
// that already has a parent; for one without, the shadow widget is made when a ParentChange
// arrives.
GFloatingShadow::GFloatingShadow(QWidget& card, const ZoetraDesign::ShadowStyle& style, qreal cornerRadius)
    : QObject(&card), card_(card), style_(style), cornerRadius_(cornerRadius) {
  card.installEventFilter(this);
  sync();
}

// The shadow widget belongs to the card's parent, so the card's end would not remove it. If that
// parent has deleted it already, the QPointer is null and the delete does nothing.
GFloatingShadow::~GFloatingShadow() { delete widget_; }

int GFloatingShadow::margin(const ZoetraDesign::ShadowStyle& style) {
  // The vertical offset moves the shadow one way only, but its size is added on all four sides so
  // that a single number serves both the outset in sync() and the inset in the shadow's painting.
  // A reach of 24 with an offset of -4 gives 28.
  return ZoetraShadow::reach(style.radius) + ceilInt(std::abs(style.y));
}

bool GFloatingShadow::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the card alone, so the shadow's own moves and restacking in sync() do not
  // come back here. Returning false lets the card handle its events as usual.
  if (watched != &card_) return false;
  switch (event->type()) {
    case QEvent::ParentChange:
      // The old shadow is a child of the old parent and cannot stay there. Deleting it clears the
      // QPointer, so sync() builds a new one in the new parent, or none if the card has no parent
      // now.
      delete widget_;
      sync();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
      sync();
      break;
    default:
      break;
  }
  return false;
}

void GFloatingShadow::sync() {
  QWidget* parent = card_.parentWidget();
  // A card without a parent, or one that is a window itself, has no sibling place for a shadow.
  if (!parent || card_.isWindow()) return;
  if (!widget_) widget_ = new ShadowWidget(*parent, style_, cornerRadius_);
  const int m = margin(style_);
  widget_->setGeometry(card_.geometry().adjusted(-m, -m, m, m));
  // isVisibleTo() is also true while the parent itself is not yet shown, so card and shadow appear
  // together when the parent opens.
  widget_->setVisible(card_.isVisibleTo(parent));
  // A newly made child is stacked above its siblings, so without this the shadow would cover the
  // card.
  widget_->stackUnder(&card_);
}

GToast::GToast(const QString& title, std::optional<QString> detail, const QList<QWidget*>& actions,
               QWidget* parent)
    : QWidget(parent),
      title_(title),
      detail_(std::move(detail)),
      actions_(actions),
      shadow_(new GFloatingShadow(*this, ZoetraDesign::Shadow::toast, cornerRadius)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The toast owns the actions through Qt's parent link. The list may hold no null, as each entry
  // is dereferenced here and during sizing and layout.
  for (QWidget* action : actions_) action->setParent(this);
  G::followTheme(*this);
}

GToast::~GToast() = default;

int GToast::actionsWidth() const {
  int width = 0;
  for (const QWidget* action : actions_) width += action->sizeHint().width();
  // Gaps lie only between actions: widths of 50 and 60 give 50 + 4 + 60 = 114. The test for an
  // empty list keeps the gap count from becoming -1.
  if (!actions_.isEmpty()) width += actionSpacing * static_cast<int>(actions_.size() - 1);
  return width;
}

// `width` is the class constant 420 here, not the widget's current width. Without actions the text
// gets 420 - 40 - 12 - 20 = 348; with actions 114 wide in total it gets 420 - 40 - 12 - 146 = 222.
qreal GToast::textWidth() const {
  // The spacer's least width and the row's spacing on both sides of it.
  const int trailing = actions_.isEmpty() ? spacing + 8 : spacing + 8 + spacing + actionsWidth();
  return std::max<qreal>(1, width - textLeft() - padding - trailing);
}

QStringList GToast::detailLines(qreal width) const {
  if (!detail_) return {};
  QTextLayout layout(*detail_, lineFont());
  layout.beginLayout();
  QStringList lines;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The line takes its share of the text only once its width is set, so textLength() has no use
    // before this.
    line.setLineWidth(width);
    if (lines.size() == 1) {
      // The second line takes the rest, shortened to fit.
      const QString rest = detail_->mid(line.textStart());
      // A rest that fits comes back unchanged; a longer one is cut and ends in an ellipsis. The
      // loop stops here, so there are at most two lines.
      lines.append(QFontMetricsF(lineFont()).elidedText(rest, Qt::ElideRight, width));
      break;
    }
    // Trimming drops the space at which the line was broken.
    lines.append(detail_->mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

QSize GToast::sizeHint() const {
  const QFontMetricsF title(titleFont());
  qreal text = title.height();
  if (detail_)
    text += 2 + QFontMetricsF(lineFont()).height() * static_cast<qreal>(detailLines(textWidth()).size());
  qreal content = std::max<qreal>(iconSize, text);
  for (const QWidget* action : actions_) content = std::max<qreal>(content, action->sizeHint().height());
  return {width, ceilInt(padding + content + padding)};
}

void GToast::resizeEvent(QResizeEvent* event) {
  // The qualified call is needed because the class constant `width` hides QWidget::width().
  // Actions of 50 and 60 in a card 420 wide start at 420 - 12 - 114 = 294 and 348, and end at 408,
  // the right padding.
  int x = QWidget::width() - padding - actionsWidth();
  for (QWidget* action : actions_) {
    const QSize size = action->sizeHint();
    action->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
    x += size.width() + actionSpacing;
  }
  QWidget::resizeEvent(event);
}

void GToast::paintEvent(QPaintEvent*) {
  const ZoetraPalette& colours = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  G::paintFloatingCard(painter, QRectF(rect()), cornerRadius);

  G::paintIcon(painter, QRectF(padding, (height() - iconSize) / 2.0, iconSize, iconSize),
               QStringLiteral("checkmark.circle.fill"), colours.success());
  const QFontMetricsF title(titleFont());
  const QFontMetricsF line(lineFont());
  const QStringList lines = detailLines(textWidth());
  const qreal textHeight =
      title.height() + (lines.isEmpty() ? 0 : 2 + line.height() * static_cast<qreal>(lines.size()));
  qreal y = (height() - textHeight) / 2;
  // The title keeps its whole width on one line, whatever lies beside it.
  painter.setFont(titleFont());
  painter.setPen(colours.textPrimary());
  // Drawing at a point places the baseline there, so the ascent is added to the line's top.
  painter.drawText(QPointF(textLeft(), y + title.ascent()), title_);
  y += title.height() + 2;
  painter.setFont(lineFont());
  painter.setPen(colours.textSecondary());
  for (const QString& text : lines) {
    painter.drawText(QPointF(textLeft(), y + line.ascent()), text);
    y += line.height();
  }
}

// ---- GDropZone

GDropZone::GDropZone(const QString& title, const QString& detail, const QString& systemImage,
                     bool highlighted, const QString& actionTitle, std::function<void()> action,
                     QWidget* parent)
    : QWidget(parent),
      title_(title),
      detail_(detail),
      systemImage_(systemImage),
      highlighted_(highlighted),
      button_(new GButton(actionTitle, QStringLiteral("folder"), GButtonRole::secondary, GButtonSize::medium,
                          false, std::move(action), this)),
      highlight_(new G::Transition(this)) {
  setMaximumWidth(maxWidth);
  setFixedHeight(zoneHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The starting state is set without a motion and before `changed` is connected, so it causes no
  // repaint through that signal.
  highlight_->setTarget(highlighted, std::nullopt);
  connect(highlight_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  G::followTheme(*this);
}

GDropZone::Colors GDropZone::colors(const ZoetraPalette& palette, double highlight) {
  return {G::mix(G::withAlpha(palette.surface(), 0.6), palette.dropTarget(), highlight),
          G::mix(palette.border(), palette.accent(), highlight),
          G::mix(palette.textMuted(), palette.accent(), highlight)};
}

void GDropZone::setHighlighted(bool highlighted) {
  // Repeated calls with the same value, as while a drag moves about, leave a running transition
  // alone.
  if (highlighted == highlighted_) return;
  // The flag changes at once, while highlightProgress() follows with the transition.
  highlighted_ = highlighted;
  highlight_->setTarget(highlighted, ZoetraMotion::hover());
}

double GDropZone::highlightProgress() const { return highlight_->value(); }

// Both resizeEvent() and paintEvent() use this layout, which keeps the button in line with the
// painted text. In a 420 x 240 zone with a title 17 high, a detail 15 high and a button 28 high,
// the column is 136 and starts at (240 - 136) / 2 = 52; the title follows at 104, the detail at
// 133 and the button at 160.
GDropZone::Layout GDropZone::layoutFor(const QSize& size) const {
  const qreal width = std::max(0, size.width() - 2 * padding);
  // These two fonts must match the ones paintEvent() sets, or the text would not fit the heights
  // measured here.
  const QFont title = G::font(14, G::FontWeight::medium);
  const QFont detail = G::font(12, G::FontWeight::regular);
  const qreal titleHeight = wrappedHeight(title, title_, width, Qt::TextWordWrap | Qt::AlignHCenter);
  const qreal detailHeight = wrappedHeight(detail, detail_, width, Qt::TextWordWrap | Qt::AlignHCenter);
  const QSize button = button_->sizeHint();
  const qreal column = iconSize + spacing + titleHeight + spacing + detailHeight + spacing + button.height();
  // The column sits in the middle of the zone; content taller than the zone spills evenly.
  qreal y = (size.height() - column) / 2;
  const qreal centre = size.width() / 2.0;
  Layout layout;
  layout.icon = QRectF(centre - iconSize / 2.0, y, iconSize, iconSize);
  y += iconSize + spacing;
  layout.title = QRectF(padding, y, width, titleHeight);
  y += titleHeight + spacing;
  layout.detail = QRectF(padding, y, width, detailHeight);
  y += detailHeight + spacing;
  layout.button = QRect(static_cast<int>(std::round(centre - button.width() / 2.0)),
                        static_cast<int>(std::round(y)), button.width(), button.height());
  return layout;
}

void GDropZone::resizeEvent(QResizeEvent* event) {
  button_->setGeometry(layoutFor(size()).button);
  QWidget::resizeEvent(event);
}

void GDropZone::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  const Colors now = colors(palette, highlight_->value());
  const Layout layout = layoutFor(size());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(now.fill);
  painter.drawPath(G::continuousRect(bounds, cornerRadius));
  // Stroked on a path inset by half the pen, so the whole 2-px dash lies inside the edge. Qt counts
  // a dash pattern in pen widths.
  QPen dashes(now.border, borderWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  dashes.setMiterLimit(10);
  // The pattern becomes {3, 2.5}, which a 2-px pen draws as 6 on and 5 off. Flat caps keep that
  // length; square ones would add a pen width to each dash.
  dashes.setDashPattern({dashOn / borderWidth, dashOff / borderWidth});
  dashes.setDashOffset(0);
  painter.setPen(dashes);
  painter.setBrush(Qt::NoBrush);
  const qreal half = borderWidth / 2;
  // The radius shrinks by the same half pen, from 12 to 11, so the dashes stay parallel to the
  // fill's edge around the corners.
  painter.drawPath(G::continuousRect(bounds.adjusted(half, half, -half, -half), cornerRadius - half));

  G::paintIcon(painter, layout.icon, systemImage_, now.icon);
  painter.setFont(G::font(14, G::FontWeight::medium));
  painter.setPen(palette.textPrimary());
  painter.drawText(layout.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title_);
  painter.setFont(G::font(12, G::FontWeight::regular));
  painter.setPen(palette.textSecondary());
  painter.drawText(layout.detail, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, detail_);
}

}  // namespace zoetra
