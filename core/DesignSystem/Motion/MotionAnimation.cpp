// MotionAnimation: progress from the animation value at each tick of Qt's animation timer.
#include "DesignSystem/Motion/MotionAnimation.h"

#include <atomic>
#include <cmath>

namespace zoetra {

namespace {

std::atomic<int> runningMotions{0};

}  // namespace

MotionAnimation::MotionAnimation(ZoetraMotion::Animation animation, QObject* parent)
    : QAbstractAnimation(parent), animation_(animation) {}

int MotionAnimation::duration() const {
  if (!(animation_.duration > 0)) return 0;
  return static_cast<int>(std::ceil(animation_.duration * 1000));
}

// Qt's own destructor stops a running animation without telling updateState.
MotionAnimation::~MotionAnimation() {
  if (state() != Stopped) runningMotions.fetch_sub(1, std::memory_order_relaxed);
}

int MotionAnimation::running() { return runningMotions.load(std::memory_order_relaxed); }

void MotionAnimation::updateState(State newState, State oldState) {
  // A paused motion is still under way: it has not reached the state it shows at rest.
  const bool was = oldState != Stopped;
  const bool is = newState != Stopped;
  if (is && !was) runningMotions.fetch_add(1, std::memory_order_relaxed);
  if (was && !is) runningMotions.fetch_sub(1, std::memory_order_relaxed);
}

void MotionAnimation::updateCurrentTime(int currentTime) {
  const double next = currentTime >= duration() ? 1.0 : animation_.progress(currentTime / 1000.0);
  if (next == progress_) return;
  progress_ = next;
  emit progressChanged(progress_);
}

}  // namespace zoetra
