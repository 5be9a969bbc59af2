// One icon of the application's set drawn in a palette colour.
#include "Views/Inspector/GIcon.h"

#include <QPainter>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// Paints one named icon as a square centred in the widget. The colour is worked out from the
// current palette on each paint, not stored. A new name or colour therefore only schedules a
// repaint, and the layout stays as it is.
GIcon::GIcon(const QString& name, qreal size, Colour colour, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), colour_(std::move(colour)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  G::followTheme(*this);
}

void GIcon::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  update();
}

void GIcon::setColour(Colour colour) {
  colour_ = std::move(colour);
  update();
}

// Rounds a fractional size up so the icon is not cut off: 12.5 gives a 13 by 13 widget, and
// paintEvent leaves 0.25 on each side.
QSize GIcon::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void GIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& palette = G::palette();
  const QColor colour = colour_ ? colour_(palette) : palette.textSecondary();
  const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  G::paintIcon(painter, square, name_, colour);
}

}  // namespace zoetra

#include "moc_GIcon.cpp"
