// DocumentOutputFrames: a document window's output frames, kept by a part of its own.
#pragma once

#include <utility>

#include "App/Model/Frames/OutputFrames.h"

namespace zoetra {

// Keeps the list; the setters are the model's and its tests'. Every setter signals on every
// assignment, also of an equal value.
class DocumentOutputFrames final : public OutputFrames {
  Q_OBJECT

 public:
  const std::vector<OutputFrameSummary>& frames() const override { return frames_; }
  std::int64_t staleFrameEdits() const override { return staleFrameEdits_; }

  void setFrames(std::vector<OutputFrameSummary> frames) {
    frames_ = std::move(frames);
    emit framesChanged();
  }
  void setStaleFrameEdits(std::int64_t count) {
    staleFrameEdits_ = count;
    emit staleFrameEditsChanged();
  }

 private:
  std::vector<OutputFrameSummary> frames_;
  std::int64_t staleFrameEdits_ = 0;
};

}  // namespace zoetra
