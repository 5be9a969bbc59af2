// Clip selection in the combinations the timeline needs, and jumping between edit points.
#include <algorithm>

#include "App/Edits/EditPoints.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"

namespace zoetra {

namespace {

// Keeps the focus change from collapsing the selection while both change together; restoring on
// every way out means no early return can leave it on.
class ExtendingSelection {
 public:
  // The flag's earlier value is kept and put back instead of a plain false, so a guard created
  // while another is alive leaves the flag on until the outer one ends.
  explicit ExtendingSelection(DocumentWindowModel& model)
      : model_(model), previous_(model.extendingSelection()) {
    model_.setExtendingSelection(true);
  }
  ~ExtendingSelection() { model_.setExtendingSelection(previous_); }
  ExtendingSelection(const ExtendingSelection&) = delete;
  ExtendingSelection& operator=(const ExtendingSelection&) = delete;

 private:
  DocumentWindowModel& model_;
  bool previous_;
};

// Runs repeat the same way: the smallest id in string order, none for an empty set.
std::optional<QString> smallest(const QSet<QString>& ids) {
  if (ids.isEmpty()) return std::nullopt;
  // String order is not number order: of "c2" and "c10" the result is "c10". The empty set has to
  // be ruled out first, since there would be no element to dereference.
  return *std::min_element(ids.begin(), ids.end());
}

bool showsNothingOfClips(InspectorTab tab) {
  return tab == InspectorTab::settings || tab == InspectorTab::frames;
}

}  // namespace

// Focuses one clip without the ExtendingSelection guard, so a wider selection may collapse to it.
// Clearing the focus with no id leaves the inspector tab as it is.
void DocumentWindowModel::selectClip(const std::optional<QString>& id) {
  setSelectedClipID(id);
  if (!id) return;
  const InspectorTab tab = panels_->inspector();
  // The overlays tab stays open for an overlay clip only; any other clip switches it to the clip
  // tab.
  if (showsNothingOfClips(tab) || (tab == InspectorTab::overlays && !isOverlayClip(*id))) {
    panels_->setInspector(InspectorTab::clip);
  }
}

void DocumentWindowModel::toggleClipSelection(const QString& id) {
  const ExtendingSelection extending(*this);
  QSet<QString> ids = selectedClipIDs();
  // The removal itself tells whether the clip was selected. With a, b and c selected and a
  // focused, toggling a leaves b and c and moves the focus to b, while toggling c leaves the focus
  // on a. Toggling the last selected clip clears the focus.
  if (ids.remove(id)) {
    setSelectedClipIDs(ids);
    if (selectedClipID() == id) setSelectedClipID(smallest(ids));
  } else {
    ids.insert(id);
    setSelectedClipIDs(std::move(ids));
    setSelectedClipID(id);
  }
  if (selectedClipID() && showsNothingOfClips(panels_->inspector()))
    panels_->setInspector(InspectorTab::clip);
}

// Adds the clip to the selection and focuses it. Unlike a toggle, repeating the call never
// deselects it.
void DocumentWindowModel::focusClip(const QString& id) {
  const ExtendingSelection extending(*this);
  QSet<QString> ids = selectedClipIDs();
  ids.insert(id);
  setSelectedClipIDs(std::move(ids));
  setSelectedClipID(id);
}

void DocumentWindowModel::selectClips(const QSet<QString>& ids, bool adding) {
  const ExtendingSelection extending(*this);
  const QSet<QString> selection = adding ? selectedClipIDs() | ids : ids;
  setSelectedClipIDs(selection);
  // The focus stays while its clip is still selected. With c2 focused, adding c5 keeps c2;
  // replacing the selection by c5 alone moves the focus to c5, and replacing it by an empty set
  // clears the focus.
  if (selectedClipID() && selection.contains(*selectedClipID())) return;
  setSelectedClipID(smallest(selection));
}

void DocumentWindowModel::selectAllClips() {
  QSet<QString> ids;
  for (const ProjectSnapshot::Clip& clip : allClips()) ids.insert(clip.id);
  selectClips(ids, false);
}

const SelectionReader& DocumentWindowModel::selection() const { return *selection_; }

std::vector<std::int64_t> DocumentWindowModel::editPoints() const {
  return zoetra::editPoints(snapshot_ ? &*snapshot_ : nullptr);
}

void DocumentWindowModel::goToEditPoint(bool next) {
  if (const std::optional<std::int64_t> point = adjacentEditPoint(editPoints(), playhead(), next)) {
    seek(*point);
  }
}

// Takes the first clip of the first track that holds one, skipping empty tracks. Without a
// snapshot or any clip, the focus is cleared.
void DocumentWindowModel::selectFirstClip() {
  std::optional<QString> first;
  if (snapshot_) {
    for (const ProjectSnapshot::Track& track : snapshot_->tracks) {
      if (!track.clips.empty()) {
        first = track.clips.front().id;
        break;
      }
    }
  }
  setSelectedClipID(first);
}

}  // namespace zoetra
