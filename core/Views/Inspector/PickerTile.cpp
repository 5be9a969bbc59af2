// One tile of the animation and filter pickers: picture box, spinner or icon, and title.
#include "Views/Inspector/PickerTile.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Both sizeHint and paintEvent use this one font, so the height reserved for the caption matches
// the height drawn.
QFont titleFont() { return G::font(11, G::FontWeight::regular); }

}  // namespace

PickerTile::PickerTile(const QString& title, const QString& hint, const QString& icon, bool previews,
                       std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      title_(title),
      hint_(hint),
      icon_(icon),
      previews_(previews),
      action_(std::move(action)),
      spinner_(new GSpinner(this)) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // A tile with `previews_` false keeps the spinner hidden for good, since setImage also requires
  // the flag.
  spinner_->setVisible(previews_);
  if (!hint_.isEmpty()) GTooltip::attach(*this, hint_, true);
  G::followTheme(*this);
}

// A null image is allowed: on a previewing tile it brings the spinner back.
void PickerTile::setImage(const QImage& image) {
  image_ = image;
  spinner_->setVisible(previews_ && image_.isNull());
  update();
}

// isVisibleTo gives the right answer even before the picker is on screen, when isVisible would
// still be false.
GSpinner* PickerTile::spinner() const { return spinner_->isVisibleTo(this) ? spinner_ : nullptr; }

// The font height is rounded up so a fractional line is not cut: a height of 13.2 gives 50 + 2 +
// 14 = 66.
QSize PickerTile::sizeHint() const {
  return {boxWidth, boxHeight + spacing + static_cast<int>(std::ceil(QFontMetricsF(titleFont()).height()))};
}

QRectF PickerTile::box() const { return {(width() - boxWidth) / 2.0, 0, boxWidth, boxHeight}; }

// The box moves with the tile's width, so the child spinner has to be placed again on every
// resize.
void PickerTile::placeSpinner() {
  const QRectF area = box();
  spinner_->setGeometry(static_cast<int>(area.center().x() - GSpinner::side / 2.0),
                        static_cast<int>(area.center().y() - GSpinner::side / 2.0), GSpinner::side,
                        GSpinner::side);
}

void PickerTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSpinner();
}

void PickerTile::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = box();
  const QPainterPath shape = G::continuousRect(area, cornerRadius);
  painter.fillPath(shape, palette.surface());
  if (!image_.isNull()) {
    // Drawn at half its pixel size: a 176-pixel picture fills the 88-point box.
    const QSizeF fitted = (QSizeF(image_.size()) / 2).scaled(area.size(), Qt::KeepAspectRatio);
    // The whole picture is kept and centred, with the surface colour showing beside it: a 176 ×
    // 313 portrait becomes about 28 × 50, starting about 30 from the box's left edge.
    const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    // The clip must end with the picture, or the caption below the box would be cut away.
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
    painter.restore();
  }
  const bool lit = hovering_ || hasFocus();
  // While a previewing tile waits, the middle of the box is left to the spinner, a child widget
  // that paints itself.
  if (image_.isNull() && !previews_) {
    const QRectF icon(area.center().x() - iconSize / 2, area.center().y() - iconSize / 2, iconSize, iconSize);
    G::paintIcon(painter, icon, icon_, lit ? palette.accent() : palette.textSecondary());
  }
  // Stroked after the picture, which would otherwise cover the border.
  G::strokeInside(painter, area, cornerRadius, lit ? palette.borderFocus() : palette.border());
  const QFontMetricsF metrics(titleFont());
  const QRectF caption(0, area.bottom() + spacing, width(), metrics.height());
  painter.setFont(titleFont());
  painter.setPen(lit ? palette.accent() : palette.textSecondary());
  painter.drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(title_, Qt::ElideRight, width()));
}

void PickerTile::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  update();
}

void PickerTile::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void PickerTile::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

void PickerTile::mousePressEvent(QMouseEvent* event) {
  // Pressing another button clears the flag, so the left release that follows no longer counts as
  // a tap.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PickerTile::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the tile before letting go cancels the click.
  const bool tap =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Reset before press(), because the tile may no longer exist once that returns.
  pressed_ = false;
  event->accept();
  if (tap) press();
}

void PickerTile::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Enter on the number pad arrives with KeypadModifier, so that one is let through; with Ctrl,
  // Shift and the like the key goes to the base class, which passes it on to the parent.
  if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
    QWidget::keyPressEvent(event);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    event->accept();
    press();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void PickerTile::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void PickerTile::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

// The action may close the picker and with it this tile: nothing of the tile is used after it.
void PickerTile::press() {
  if (!action_) return;
  // The copy keeps the callable alive while it runs, even if the call destroys the tile and
  // `action_` with it.
  const std::function<void()> action = action_;
  action();
}

void PickerTile::accessibleDoAction(const QString& name) {
  if (name == accessibleName()) press();
}

AnimationTile::AnimationTile(const QString& title, const QString& detail, const QString& icon,
                             const QImage& image, bool previews, std::function<void()> action,
                             QWidget* parent)
    : PickerTile(title, detail, icon, previews, std::move(action), parent) {
  // A picture already at hand hides the spinner from the start; a null one leaves it showing on a
  // previewing tile.
  setImage(image);
}

FilterTile::FilterTile(const QString& title, const QImage& image, std::function<void()> action,
                       QWidget* parent)
    : PickerTile(title, {}, {}, true, std::move(action), parent) {
  setImage(image);
}

QVBoxLayout* PickerFrame::frame(QWidget& picker) {
  picker.setFixedSize(width, height);
  auto* stack = new QVBoxLayout(&picker);
  stack->setContentsMargins(margin, margin, margin, margin);
  stack->setSpacing(spacing);
  G::followTheme(picker);
  return stack;
}

// The holder comes back without a parent, so the caller has to place it; the tiles become its
// children and are deleted with it.
QWidget* PickerFrame::grid(const std::vector<PickerTile*>& tiles) {
  auto* holder = new QWidget;
  auto* layout = new QGridLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(gridSpacing);
  layout->setVerticalSpacing(gridSpacing);
  // Every column as wide as the others, filled or not, so the grids of a picker line up.
  for (int column = 0; column < columns; ++column) {
    // With a holder 408 wide, each column gets (408 - 3 × 8) / 4 = 96.
    layout->setColumnMinimumWidth(column, PickerTile::boxWidth);
    layout->setColumnStretch(column, 1);
  }
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // Tile 5 lands in row 1, column 1.
    layout->addWidget(tiles[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns,
                      Qt::AlignHCenter | Qt::AlignTop);
  }
  return holder;
}

// Left and Right follow list order, so they cross from the end of one row or grid to the start of
// the next. A tile not in the list, or any other key, gives null. Up and Down read live positions,
// so the grids must already be laid out.
PickerTile* PickerFrame::neighbour(const std::vector<PickerTile*>& tiles, const PickerTile& from, int key) {
  const auto at = std::find(tiles.begin(), tiles.end(), &from);
  if (at == tiles.end()) return nullptr;
  if (key == Qt::Key_Left) return at == tiles.begin() ? nullptr : *(at - 1);
  if (key == Qt::Key_Right) return at + 1 == tiles.end() ? nullptr : *(at + 1);
  if (key != Qt::Key_Up && key != Qt::Key_Down) return nullptr;
  // Rows are told apart by where the tiles lie: the grids of the groups stand one under another.
  const QWidget* top = from.window();
  // Tiles of different grids have different parents, so their centres are compared in the window's
  // coordinates.
  const auto centre = [top](const PickerTile& tile) { return tile.mapTo(top, tile.rect().center()); };
  const QPoint origin = centre(from);
  PickerTile* best = nullptr;
  int bestRows = 0, bestAcross = 0;
  for (PickerTile* tile : tiles) {
    const QPoint there = centre(*tile);
    const int down = there.y() - origin.y();
    // Drops the tiles of the same row, `from` included, and those on the wrong side.
    if (key == Qt::Key_Up ? down >= 0 : down <= 0) continue;
    const int rows = std::abs(down), across = std::abs(there.x() - origin.x());
    // The nearest row wins first, then the nearest column; on a full tie the earlier tile stays.
    // Going Up from a centre at x = 360 to a row with centres at 48 and 152, the distances are 312
    // and 208, so the second tile is chosen.
    if (!best || rows < bestRows || (rows == bestRows && across < bestAcross)) {
      best = tile;
      bestRows = rows;
      bestAcross = across;
    }
  }
  return best;
}

void PickerFrame::paint(QWidget& picker) {
  QPainter painter(&picker);
  painter.fillRect(picker.rect(), G::palette().surfaceElevated());
}

}  // namespace zoetra

#include "moc_PickerTile.cpp"
