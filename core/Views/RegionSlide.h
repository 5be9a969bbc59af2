// RegionSlide: moves a document window's regions from where they were to where the layout put
// them, under the animation of the panel change that moved them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "DesignSystem/Motion/ZoetraMotion.h"

namespace zoetra {

class MotionAnimation;

// One run at a time: a new run or stop() leaves every region of the previous one where the layout
// put it. Regions that go away during a run are skipped. Main thread.
class RegionSlide : public QObject {
  Q_OBJECT

 public:
  struct Frame {
    QPointer<QWidget> region;
    QRect from;
  };

  // `step` runs after each move (children that follow a region's size).
  explicit RegionSlide(std::function<void()> step, QObject* parent = nullptr);

  // Each region runs from `from` to the geometry it has now.
  void run(std::vector<Frame> frames, const ZoetraMotion::Animation& animation);
  void stop();
  bool isRunning() const { return animation_ != nullptr; }

 private:
  struct Move {
    QPointer<QWidget> region;
    QRect from;
    QRect to;
  };
  void place(double progress);

  std::function<void()> step_;
  std::vector<Move> moves_;
  MotionAnimation* animation_ = nullptr;
};

}  // namespace zoetra
