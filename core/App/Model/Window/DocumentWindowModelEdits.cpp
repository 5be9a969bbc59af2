// The edit path of a document: applying an edit, recording its undo step, and the refresh that
// republishes the project after every change.
#include <set>

#include "App/Model/Exports/DocumentExports.h"
#include "App/Model/Frames/DocumentOutputFrames.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Undo/DocumentUndo.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

DocumentWindowModel::ApplyOutcome DocumentWindowModel::apply(const nlohmann::json& op,
                                                             const std::optional<QString>& actionName,
                                                             const std::optional<QString>& coalesce) {
  if (applyObserver_) applyObserver_(op, actionName, coalesce);
  if (!project_) return ApplyOutcome::noProject;
  // Without the project saved before, the edit still goes through; it just cannot be undone.
  std::optional<QByteArray> before;
  try {
    before = undo_->savedProject(*project_);
  } catch (const EngineError&) {
    // The engine could not save; the edit below still reaches the project, as the comment says.
  }
  QByteArray after;
  try {
    project_->apply(op);
    after = project_->save();
  } catch (const std::exception& error) {
    panels_->setBanner(userText(error));
    return ApplyOutcome::failed;
  }
  if (before && after == *before) {
    // Nothing changed but the engine's edit count: what is shown is still the saved project.
    undo_->stillShown(*project_);
    return ApplyOutcome::unchanged;
  }
  try {
    refreshFrom(after);
  } catch (const std::exception& error) {
    undo_->recover(error);
    return ApplyOutcome::failed;
  }
  if (!before) return ApplyOutcome::applied;

  if (undo_->merges(coalesce, now_())) {
    if (document_) document_->countChange();
    return ApplyOutcome::applied;
  }
  undo_->registerStep(*before, actionName);
  if (const std::optional<QString> name = opName(op); name && actionName) {
    sink_->note(ZoetraEvent::edited(*name, *actionName));
  }
  return ApplyOutcome::applied;
}

bool DocumentWindowModel::refreshOrReport() {
  if (!project_) return true;
  try {
    refresh();
    return true;
  } catch (const std::exception& error) {
    undo_->recover(error);
    return false;
  }
}

void DocumentWindowModel::refresh() {
  if (!project_) return;
  refreshFrom(project_->save());
}

void DocumentWindowModel::refreshFrom(const QByteArray& saved) {
  if (!project_) return;
  // Decoded from a save, never from the edit, so it shows what the engine stored. Everything is
  // read before anything is published, so a failure leaves the views on the last good state.
  const std::uint64_t revision = project_->revision();
  ProjectSnapshot decoded = ProjectSnapshot::decode(saved);
  const std::vector<ZtOutputFrame> frames = project_->outputFrames();
  const std::int64_t stale = project_->staleFrameEdits();
  std::vector<OutputFrameSummary> summaries;
  summaries.reserve(frames.size());
  for (const ZtOutputFrame& frame : frames) {
    summaries.push_back({frame.time, frame.delay_cs, (frame.flags & ZT_FRAME_CLAMPED) != 0,
                         (frame.flags & ZT_FRAME_EDITED) != 0, (frame.flags & ZT_FRAME_DROPPED) != 0});
  }
  preview_->configure(project_, decoded, mediaSources(decoded));
  undo_->remember(project_.get(), revision, saved);
  setSnapshot(std::move(decoded));
  outputFrames_->setFrames(std::move(summaries));
  outputFrames_->setStaleFrameEdits(stale);

  QSet<QString> ids;
  for (const ProjectSnapshot::Track& track : snapshot_->tracks) {
    for (const ProjectSnapshot::Clip& clip : track.clips) ids.insert(clip.id);
  }
  if (selectedClipID() && !ids.contains(*selectedClipID())) setSelectedClipID(std::nullopt);
  QSet<QString> kept = selectedClipIDs() & ids;
  if (selectedClipID()) kept.insert(*selectedClipID());
  setSelectedClipIDs(std::move(kept));
  // The size the export would have follows every change; a burst of edits costs one estimate,
  // since each schedule cancels the one before.
  exports_->scheduleEstimate();
}

std::vector<OutputFrameSummary> DocumentWindowModel::shownFrames() const {
  std::vector<OutputFrameSummary> shown;
  for (const OutputFrameSummary& frame : outputFrames_->frames()) {
    if (!frame.dropped) shown.push_back(frame);
  }
  return shown;
}

}  // namespace zoetra
