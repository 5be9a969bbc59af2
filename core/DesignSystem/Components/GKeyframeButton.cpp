// The keyframe button.
#include "DesignSystem/Components/GKeyframeButton.h"

#include <QPainter>

#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// Draws a small diamond button for one of three keyframe states and runs a callback when clicked.
// A click leaves state_ alone: the caller answers it through setState(), which renews the tooltip
// and repaints. Colours, hint and accessible texts are worked out from state_ at each call, so
// nothing else has to be updated with it. Hovering is tracked separately and affects only the
// outline.
GKeyframeButton::GKeyframeButton(const QString& label, State state, std::function<void()> action,
                                 QWidget* parent)
    : QAbstractButton(parent), label_(label), state_(state) {
  setFixedSize(frameSize, frameSize);
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this, frameSize / 2.0);
  G::followTheme(*this);
  connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
    if (isEnabled() && action) action();
  });
  attachTooltip();
}

void GKeyframeButton::setState(State state) {
  // An unchanged state returns early, so the tooltip is not torn down and made again.
  if (state == state_) return;
  state_ = state;
  attachTooltip();
  update();
}

QString GKeyframeButton::hint() const {
  return state_ == State::keyed ? QStringLiteral("Remove the keyframe at the playhead")
                                : QStringLiteral("Add a keyframe at the playhead");
}

void GKeyframeButton::attachTooltip() {
  // The text follows the state: the old attachment leaves the presenter as it goes.
  delete tooltip_.data();
  // The hint is read once here, so a new state needs a new attachment. On the first call the
  // QPointer is null and the delete does nothing.
  tooltip_ = GTooltip::attach(*this, hint(), true);
}

QString GKeyframeButton::accessibleName() const {
  return state_ == State::keyed ? QStringLiteral("Remove %1 keyframe").arg(label_)
                                : QStringLiteral("Add %1 keyframe").arg(label_);
}

QString GKeyframeButton::accessibleValue() const {
  switch (state_) {
    case State::keyed:
      return QStringLiteral("Keyframe here");
    case State::animated:
      return QStringLiteral("Animated");
    case State::none:
      break;
  }
  return QStringLiteral("Not animated");
}

QColor GKeyframeButton::fillColor() const {
  return state_ == State::keyed ? G::palette().accent() : QColor(Qt::transparent);
}

QColor GKeyframeButton::borderColor() const {
  const ZoetraPalette& colours = G::palette();
  // Animated and keyed share this outline and differ only in the fill, so hovering shows only
  // without keyframes.
  if (state_ != State::none) return colours.accent();
  return hovering_ ? colours.textSecondary() : colours.textMuted();
}

void GKeyframeButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovering_ = true;
  update();
}

void GKeyframeButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovering_ = false;
  update();
}

void GKeyframeButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(45);
  const QRectF square(-side / 2, -side / 2, side, side);
  painter.fillRect(square, fillColor());
  // Two pixels wholly inside the square's edge.
  painter.setPen(QPen(borderColor(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on its path: half a side is 4.32, the inset puts the path at 3.32, and the
  // line covers 2.32 to 4.32.
  painter.drawRect(square.adjusted(1, 1, -1, -1));
}

}  // namespace zoetra
