// GFade: a widget drawn at a fading opacity through an opacity effect, and without one when opaque.
#pragma once

#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <algorithm>

namespace zoetra::G {

// Draws `part` at `opacity` (clamped to 0...1); fully opaque it loses the effect, which would
// otherwise render it through an offscreen pass. Main thread.
inline void setFadeOpacity(QWidget& part, double opacity) {
  const double value = std::clamp(opacity, 0.0, 1.0);
  if (value >= 1) {
    part.setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part.graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(&part);
    part.setGraphicsEffect(effect);
  }
  effect->setOpacity(value);
}

}  // namespace zoetra::G
