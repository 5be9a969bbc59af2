// OutputFrames: the project's output frames as the frames and settings inspectors list them, and the
// frame edits that no longer match a frame.
#pragma once

#include <QObject>
#include <cstdint>
#include <vector>

#include "App/Model/Shared/DocumentWindowState.h"

namespace zoetra {

// The window's output-frame part implements it; each refresh of the project publishes both. Main
// thread only.
class OutputFrames : public QObject {
  Q_OBJECT

 public:
  virtual const std::vector<OutputFrameSummary>& frames() const = 0;
  // Frame edits left behind by a change of the rate or the range.
  virtual std::int64_t staleFrameEdits() const = 0;

 signals:
  void framesChanged();
  void staleFrameEditsChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
