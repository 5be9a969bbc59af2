// One layer row of the overlays panel with its hover buttons.
#include "Views/Inspector/OverlayRow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Paints a layer's icon, title and time itself and leaves only the three buttons to child widgets.
// set() stores the content and the callbacks; hover and selection decide through showButtons which
// buttons appear, and paintEvent shortens the texts to end before them. Clicks on the row, button
// presses and accessibility actions all end in the callbacks held in actions_, where an empty one
// is skipped.
QFont rowTitleFont() { return G::font(12, G::FontWeight::medium); }
QFont rowTimeFont() { return G::font(11, G::FontWeight::regular, true); }

// The action a press runs is read when the press happens, so a button never acts on the values of
// an older run.
GIconButton* makeButton(const QString& icon, GButtonRole role, const std::function<void()>& run) {
  auto* button = new GIconButton(icon, {}, role, GButtonSize::small, false, run);
  // Hidden explicitly, so showing the row does not reveal the button; showButtons decides that
  // later.
  button->hide();
  return button;
}

}  // namespace

OverlayRow::OverlayRow(QWidget* parent)
    : QWidget(parent),
      forward_(makeButton(QStringLiteral("chevron.up"), GButtonRole::ghost,
                          [this] {
                            if (actions_.forward) actions_.forward();
                          })),
      backward_(makeButton(QStringLiteral("chevron.down"), GButtonRole::ghost,
                           [this] {
                             if (actions_.backward) actions_.backward();
                           })),
      delete_(makeButton(QStringLiteral("trash"), GButtonRole::danger, [this] {
        if (actions_.remove) actions_.remove();
      })) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
  layout->setSpacing(spacing);
  // The stretch pushes the buttons to the trailing edge and leaves the space before them to the
  // painted icon and texts.
  layout->addStretch(1);
  for (GIconButton* button : {forward_, backward_, delete_}) layout->addWidget(button, 0, Qt::AlignVCenter);
  // Has Qt repaint the row when the pointer enters or leaves. setHovering only switches the
  // buttons, yet the width of the painted texts depends on them.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  G::followTheme(*this);
}

void OverlayRow::set(const Content& content, Actions actions) {
  // Stored before the comparison, because callbacks cannot be compared and may carry new values
  // even when the content is the same.
  actions_ = std::move(actions);
  // Every field of Content is compared here. A field added later must join the list, or a change
  // in it alone would not reach the screen.
  const bool changed = content.title != content_.title || content.icon != content_.icon ||
                       content.time != content_.time || content.selected != content_.selected ||
                       content.isTop != content_.isTop || content.isBottom != content_.isBottom;
  content_ = content;
  if (!changed) return;
  forward_->setLabel(forwardLabel(content_.title));
  backward_->setLabel(backwardLabel(content_.title));
  delete_->setLabel(deleteLabel(content_.title));
  showButtons();
  update();
}

// isVisibleTo asks whether the button would show if the row did, so the answer holds even while
// the row itself is off screen.
GIconButton* OverlayRow::forwardButton() const { return forward_->isVisibleTo(this) ? forward_ : nullptr; }
GIconButton* OverlayRow::backwardButton() const { return backward_->isVisibleTo(this) ? backward_ : nullptr; }
GIconButton* OverlayRow::deleteButton() const { return delete_->isVisibleTo(this) ? delete_ : nullptr; }

// A selected or hovered top row shows backward and delete but not forward; a row that is both top
// and bottom shows delete alone.
void OverlayRow::showButtons() {
  const bool shown = hovering_ || content_.selected;
  forward_->setVisible(shown && !content_.isTop);
  backward_->setVisible(shown && !content_.isBottom);
  delete_->setVisible(shown);
}

void OverlayRow::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  showButtons();
}

// The button height counts even while the buttons are hidden, so the row does not grow on hover.
// Texts of 31.2 together with a button of 28 give 32, plus 4 above and below: 40.
QSize OverlayRow::sizeHint() const {
  const qreal text = QFontMetricsF(rowTitleFont()).height() + QFontMetricsF(rowTimeFont()).height();
  const int buttons = delete_->sizeHint().height();
  const int inner = std::max(static_cast<int>(std::ceil(text)), buttons);
  return {200, inner + 2 * verticalPadding};
}

// With no minimum width the row can shrink with the column; the texts are shortened instead.
QSize OverlayRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

QStringList OverlayRow::accessibleActionNames() const {
  // Offered whether or not the pointer is over the row: a screen reader has no hover.
  QStringList names;
  if (!content_.isTop) names << forwardLabel(content_.title);
  if (!content_.isBottom) names << backwardLabel(content_.title);
  names << deleteLabel(content_.title);
  return names;
}

// Matches the name against labels built from the current title, so a name taken before a title
// change finds nothing. The top and bottom checks repeat those of accessibleActionNames, which
// keeps an action that is not offered from running.
void OverlayRow::accessibleDoAction(const QString& name) {
  const std::function<void()>* action = nullptr;
  if (!content_.isTop && name == forwardLabel(content_.title)) action = &actions_.forward;
  if (!content_.isBottom && name == backwardLabel(content_.title)) action = &actions_.backward;
  if (name == deleteLabel(content_.title)) action = &actions_.remove;
  if (action && *action) (*action)();
}

void OverlayRow::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (content_.selected)
    painter.fillPath(G::continuousRect(QRectF(rect()), cornerRadius), palette.surfaceElevated());

  const QRectF inner =
      QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
  // The icon is centred in its column: 14 in 16 leaves 1 on each side.
  const QRectF icon(inner.left() + (iconColumn - iconSize) / 2, inner.center().y() - iconSize / 2, iconSize,
                    iconSize);
  G::paintIcon(painter, icon, content_.icon, content_.selected ? palette.accent() : palette.textMuted());

  // The texts end where the first shown button begins.
  qreal right = inner.right();
  // Takes the leftmost shown button. In a row 200 wide with only a delete button 24 wide, inner
  // ends at 192, the button starts at 168 and the texts end at 160; they start at 32, which leaves
  // 128.
  for (const GIconButton* button : {forward_, backward_, delete_}) {
    if (button->isVisibleTo(this)) {
      right = std::min<qreal>(right, button->geometry().left() - spacing);
    }
  }
  const qreal left = inner.left() + iconColumn + spacing;
  const QFontMetricsF titleMetrics(rowTitleFont());
  const QFontMetricsF timeMetrics(rowTimeFont());
  const qreal top = inner.center().y() - (titleMetrics.height() + timeMetrics.height()) / 2;
  // Kept at zero or more for rows too narrow to hold icon and buttons.
  const qreal width = std::max<qreal>(right - left, 0);
  painter.setFont(rowTitleFont());
  painter.setPen(content_.selected ? palette.accent() : palette.textPrimary());
  painter.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(content_.title, Qt::ElideRight, width));
  painter.setFont(rowTimeFont());
  painter.setPen(palette.textMuted());
  painter.drawText(QRectF(left, top + titleMetrics.height(), width, timeMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   timeMetrics.elidedText(content_.time, Qt::ElideRight, width));
}

void OverlayRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void OverlayRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

// Only a left press arms the tap; a press with another button disarms it. Accepting the event
// keeps it from passing on to the parent.
void OverlayRow::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void OverlayRow::mouseReleaseEvent(QMouseEvent* event) {
  // A tap needs press and release with the left button and the release inside the row, so dragging
  // off before letting go cancels it.
  const bool tap =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  // Runs last, once the press state is cleared, so the callback finds the row ready for the next
  // press.
  if (tap && actions_.select) actions_.select();
}

}  // namespace zoetra

#include "moc_OverlayRow.cpp"
