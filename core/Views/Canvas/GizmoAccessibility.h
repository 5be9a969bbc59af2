// GizmoAccessibility: the selected layer's position, scale and rotation for assistive
// technologies, with actions that step them.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "Views/Canvas/CanvasElement.h"

namespace zoetra {

class CanvasSlice;
class CanvasToolLayer;
class TimelineSlice;

// Three elements without widgets, children of the canvas tool layer's element: "Layer position"
// (named moves by 0.01 of the canvas and "Align to center"), "Layer scale" (steps of 0.05, at
// least 0.01) and "Layer rotation" (steps of 15 degrees). Values and actions read the clip's
// transform at the playhead afresh each time; each action is one setTransform. Main thread.
class GizmoAccessibility {
 public:
  enum class Kind { position, scale, rotation };

  GizmoAccessibility(const TimelineSlice& timeline, CanvasSlice& canvas, CanvasToolLayer& layer);

  // The layer the elements speak of; an unknown id makes every action do nothing.
  void setClipID(const QString& clipID) { clipID_ = clipID; }
  const QString& clipID() const { return clipID_; }
  const std::vector<QAccessibleInterface*>& elements() const { return elements_; }

  // The element's value now ("x 50 percent, y 50 percent", "100 percent", "0 degrees").
  QString value(Kind kind) const;
  static QStringList actions(Kind kind);
  void act(Kind kind, const QString& action);

 private:
  const TimelineSlice& timeline_;
  CanvasSlice& canvas_;
  QString clipID_;
  CanvasElements owned_;
  std::vector<QAccessibleInterface*> elements_;
};

}  // namespace zoetra
