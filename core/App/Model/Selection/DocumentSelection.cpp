// The selection's setters: the focus collapses the selected clips to itself unless it extends them.
#include "App/Model/Selection/DocumentSelection.h"

namespace zoetra {

void DocumentSelection::setSelectedClipID(const std::optional<QString>& id) {
  selectedClipID_ = id;
  if (!extendingSelection_) setSelectedClipIDs(id ? QSet<QString>{*id} : QSet<QString>{});
  emit selectedClipIDChanged();
}

void DocumentSelection::setSelectedClipIDs(QSet<QString> ids) {
  selectedClipIDs_ = std::move(ids);
  emit selectedClipIDsChanged();
}

void DocumentSelection::setSelectedTransitionID(const std::optional<QString>& id) {
  selectedTransitionID_ = id;
  emit selectedTransitionIDChanged();
}

void DocumentSelection::setFrameSelection(std::set<std::int64_t> times) {
  frameSelection_ = std::move(times);
  emit frameSelectionChanged();
}

}  // namespace zoetra
