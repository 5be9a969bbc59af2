// MotionAnimation: a Qt animation that runs a ZoetraMotion::Animation's progress from 0 to 1.
#pragma once

#include <QAbstractAnimation>

#include "DesignSystem/Motion/ZoetraMotion.h"

namespace zoetra {

// Drives a 0...1 progress (a spring may pass 1 on the way) that callers map onto whatever they
// animate; ends exactly at 1. Lives on the thread of its animation timer, normally the main thread.
class MotionAnimation : public QAbstractAnimation {
  Q_OBJECT

 public:
  explicit MotionAnimation(ZoetraMotion::Animation animation, QObject* parent = nullptr);
  ~MotionAnimation() override;

  const ZoetraMotion::Animation& animation() const { return animation_; }
  double progress() const { return progress_; }

  // Milliseconds, rounded up so that the last tick lands on the settled value.
  int duration() const override;

  // How many motions are under way in the process, so that a picture of the windows can wait for
  // them to settle instead of catching one halfway.
  static int running();

 signals:
  void progressChanged(double progress);

 protected:
  void updateCurrentTime(int currentTime) override;
  void updateState(State newState, State oldState) override;

 private:
  ZoetraMotion::Animation animation_;
  double progress_ = 0;
};

}  // namespace zoetra
