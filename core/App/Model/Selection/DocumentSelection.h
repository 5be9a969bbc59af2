// DocumentSelection: a document window's selection, kept by a part of its own.
#pragma once

#include "App/Model/Selection/SelectionReader.h"

namespace zoetra {

// Owns the selection; views hold it as SelectionReader, which reaches no setter, and change it
// through the window's operations (selectClip, selectFrames ...). Main thread only. Every setter
// signals on every assignment, also of an equal value.
class DocumentSelection final : public SelectionReader {
 public:
  using SelectionReader::SelectionReader;

  const std::optional<QString>& selectedClipID() const override { return selectedClipID_; }
  const QSet<QString>& selectedClipIDs() const override { return selectedClipIDs_; }
  const std::optional<QString>& selectedTransitionID() const override { return selectedTransitionID_; }
  const std::set<std::int64_t>& frameSelection() const override { return frameSelection_; }
  // While set, a change of focus leaves the selected clips as they are.
  bool extendingSelection() const { return extendingSelection_; }

  // Unless extendingSelection is set, the selection becomes just this clip (or nothing).
  void setSelectedClipID(const std::optional<QString>& id);
  void setSelectedClipIDs(QSet<QString> ids);
  void setExtendingSelection(bool extending) { extendingSelection_ = extending; }
  void setSelectedTransitionID(const std::optional<QString>& id);
  void setFrameSelection(std::set<std::int64_t> times);

 private:
  std::optional<QString> selectedClipID_;
  QSet<QString> selectedClipIDs_;
  bool extendingSelection_ = false;
  std::optional<QString> selectedTransitionID_;
  std::set<std::int64_t> frameSelection_;
};

}  // namespace zoetra
