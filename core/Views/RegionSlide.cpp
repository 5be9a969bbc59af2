// Region moves of a document window under a panel change's animation.
#include "Views/RegionSlide.h"

#include <cmath>

#include "DesignSystem/Motion/MotionAnimation.h"

namespace zoetra {

namespace {
int lerp(int from, int to, double progress) { return int(std::lround(from + (to - from) * progress)); }
}  // namespace

RegionSlide::RegionSlide(std::function<void()> step, QObject* parent)
    : QObject(parent), step_(std::move(step)) {}

void RegionSlide::run(std::vector<Frame> frames, const ZoetraMotion::Animation& animation) {
  stop();
  for (Frame& frame : frames) {
    if (frame.region && frame.region->geometry() != frame.from)
      moves_.push_back({frame.region, frame.from, frame.region->geometry()});
  }
  if (moves_.empty()) return;
  animation_ = new MotionAnimation(animation, this);
  connect(animation_, &MotionAnimation::progressChanged, this, &RegionSlide::place);
  connect(animation_, &QAbstractAnimation::finished, this, &RegionSlide::stop);
  place(0);
  animation_->start();
}

void RegionSlide::stop() {
  if (!animation_) return;
  MotionAnimation* animation = animation_;
  animation_ = nullptr;
  animation->disconnect(this);
  animation->stop();
  animation->deleteLater();
  place(1);
  moves_.clear();
}

void RegionSlide::place(double progress) {
  for (const Move& move : moves_) {
    if (!move.region) continue;
    move.region->setGeometry(lerp(move.from.x(), move.to.x(), progress),
                             lerp(move.from.y(), move.to.y(), progress),
                             lerp(move.from.width(), move.to.width(), progress),
                             lerp(move.from.height(), move.to.height(), progress));
  }
  if (step_) step_();
}

}  // namespace zoetra

#include "moc_RegionSlide.cpp"
