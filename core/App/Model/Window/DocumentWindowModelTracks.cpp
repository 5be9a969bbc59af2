// Adding, removing and reordering tracks.
#include "App/Edits/TrackMoves.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/NewID.h"

namespace zoetra {

void DocumentWindowModel::addTrack() {
  // The number comes from the current track count: a fourth track is named "Track 4", and without
  // a snapshot the count is zero and the name "Track 1".
  const std::size_t count = snapshot_ ? snapshot_->tracks.size() : 0;
  // Names are not made unique: after a removal the next name can repeat one in use.
  apply({{"op", "track.add"},
         {"id", zoetra::newID(u"t").toStdString()},
         {"name", "Track " + std::to_string(count + 1)}},
        QStringLiteral("Add Track"));
}

void DocumentWindowModel::removeTrack(const QString& id) {
  apply({{"op", "track.remove"}, {"id", id.toStdString()}}, QStringLiteral("Remove Track"));
}

// Turns a relative move into the absolute index that track.move takes. The current index is looked
// up in the snapshot by id, so an unknown id ends the call with no operation sent.
void DocumentWindowModel::moveTrack(const QString& id, TrackMove move) {
  if (!snapshot_) return;
  const std::vector<ProjectSnapshot::Track>& tracks = snapshot_->tracks;
  const auto found = std::find_if(tracks.begin(), tracks.end(),
                                  [&](const ProjectSnapshot::Track& each) { return each.id == id; });
  if (found == tracks.end()) return;
  const std::optional<std::size_t> target =
      trackMoveTarget(static_cast<std::size_t>(found - tracks.begin()), tracks.size(), move);
  // Without a target index there is no move to make, and nothing reaches apply.
  if (!target) return;
  apply({{"op", "track.move"}, {"id", id.toStdString()}, {"index", *target}}, QStringLiteral("Move Track"));
}

void DocumentWindowModel::moveTrack(const QString& id, bool up) {
  moveTrack(id, up ? TrackMove::up : TrackMove::down);
}

}  // namespace zoetra
