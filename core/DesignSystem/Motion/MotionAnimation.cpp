// MotionAnimation: progress from the animation value at each tick of Qt's animation timer.
#include "DesignSystem/Motion/MotionAnimation.h"

#include <cmath>

namespace zoetra {

MotionAnimation::MotionAnimation(ZoetraMotion::Animation animation, QObject* parent)
    : QAbstractAnimation(parent), animation_(animation) {}

int MotionAnimation::duration() const {
  if (!(animation_.duration > 0)) return 0;
  return static_cast<int>(std::ceil(animation_.duration * 1000));
}

void MotionAnimation::updateCurrentTime(int currentTime) {
  const double next = currentTime >= duration() ? 1.0 : animation_.progress(currentTime / 1000.0);
  if (next == progress_) return;
  progress_ = next;
  emit progressChanged(progress_);
}

}  // namespace zoetra
