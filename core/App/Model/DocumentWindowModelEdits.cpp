// The edit path of a document: applying an edit, merging rapid repeats, whole-project undo steps,
// and the refresh that republishes the project after every change.
#include <QThread>
#include <set>

#include "App/Model/DocumentMedia.h"
#include "App/Model/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Rapid repeats of one kind of edit (a slider drag) merge into one undo step.
constexpr auto kCoalesceWindow = std::chrono::seconds(1);

}  // namespace

DocumentWindowModel::ApplyOutcome DocumentWindowModel::apply(const nlohmann::json& op,
                                                             const std::optional<QString>& actionName,
                                                             const std::optional<QString>& coalesce) {
  if (applyObserver_) applyObserver_(op, actionName, coalesce);
  if (!project_) return ApplyOutcome::noProject;
  // Without the state before, the edit still goes through; it just cannot be undone.
  std::optional<QByteArray> before;
  try {
    before = currentState();
  } catch (const EngineError&) {
    // The engine could not save; the edit below still reaches the project, as the comment says.
  }
  QByteArray after;
  try {
    project_->apply(op);
    after = project_->save();
  } catch (const std::exception& error) {
    setBanner(userText(error));
    return ApplyOutcome::failed;
  }
  if (before && after == *before) {
    // Nothing changed but the engine's edit count: what is shown is still the project's state.
    if (shown_ && shown_->project == project_.get()) shown_->revision = project_->revision();
    return ApplyOutcome::unchanged;
  }
  try {
    refreshFrom(after);
  } catch (const std::exception& error) {
    reportRefreshFailure(error);
    return ApplyOutcome::failed;
  }
  if (!before) return ApplyOutcome::applied;

  const Clock::time_point now = now_();
  if (coalesce && lastCoalesce_ && lastCoalesce_->key == *coalesce &&
      now - lastCoalesce_->time < kCoalesceWindow) {
    // The run's first step already goes back to the state before the whole run.
    lastCoalesce_ = Coalesce{*coalesce, now};
    if (document_) document_->updateChangeCount(Document::Change::done);
    return ApplyOutcome::applied;
  }
  lastCoalesce_ = coalesce ? std::optional<Coalesce>(Coalesce{*coalesce, now}) : std::nullopt;
  registerUndo(*before, actionName);
  if (const std::optional<QString> name = opName(op); name && actionName) {
    sink_->note(ZoetraEvent::edited(*name, *actionName));
  }
  return ApplyOutcome::applied;
}

void DocumentWindowModel::registerUndo(const QByteArray& state, const std::optional<QString>& name) {
  if (!document_) return;
  QPointer<DocumentWindowModel> weak(this);
  document_->registerUndo(state, name,
                          [weak](const QByteArray& json, const std::optional<QString>& title,
                                 bool redo) -> Document::UndoOutcome {
                            if (!weak) return {};
                            return weak->runUndoStep(json, title, redo);
                          });
}

Document::UndoOutcome DocumentWindowModel::runUndoStep(const QByteArray& state,
                                                       const std::optional<QString>& name, bool redo) {
  Q_ASSERT_X(thread() == QThread::currentThread(), "DocumentWindowModel", "undo runs on the model's thread");
  sink_->note(ZoetraEvent::undone(name.value_or(QStringLiteral("edit")), redo));
  std::optional<QByteArray> current;
  if (project_) {
    try {
      current = currentState();
    } catch (const EngineError&) {
      // Unsaveable now: the step keeps its state and the opposite direction finds nothing new.
    }
  }
  // The next keyed edit never merges into a step across an undo or redo.
  lastCoalesce_.reset();
  if (!restore(state)) return {std::nullopt, true};
  return {std::move(current), false};
}

bool DocumentWindowModel::restore(const QByteArray& state) {
  std::shared_ptr<EngineProject> restored;
  try {
    restored = std::make_shared<EngineProject>(state);
    mediaFiles_->replayRelinks(*restored);
    // Published only once it refreshed, so a failure leaves the project and its snapshot as they were.
    const std::shared_ptr<EngineProject> previous = std::exchange(project_, restored);
    try {
      refreshFrom(restored->save());
    } catch (...) {
      project_ = previous;
      throw;
    }
  } catch (const std::exception& error) {
    setBanner(QStringLiteral("That step can't be undone any more: ") + userText(error));
    return false;
  }
  setPlayhead(std::min(clock_->time(), std::max<std::int64_t>(duration() - 1, 0)));
  preview_->show(clock_->time());
  return true;
}

void DocumentWindowModel::revertTo(const QByteArray& state) {
  try {
    auto reverted = std::make_shared<EngineProject>(state);
    project_ = std::move(reverted);
    refreshFrom(state);
  } catch (const std::exception& error) {
    // Not even the state last shown loads again: nothing consistent is left to show.
    setPhase(Phase::failed(userText(error)));
  }
}

bool DocumentWindowModel::refreshOrReport() {
  if (!project_) return true;
  try {
    refresh();
    return true;
  } catch (const std::exception& error) {
    reportRefreshFailure(error);
    return false;
  }
}

void DocumentWindowModel::reportRefreshFailure(const std::exception& error) {
  setBanner(userText(error));
  if (shown_ && snapshot_) {
    const QByteArray shown = shown_->bytes;
    revertTo(shown);
  } else {
    setPhase(Phase::failed(userText(error)));
  }
}

QByteArray DocumentWindowModel::currentState() const {
  if (shown_ && shown_->project == project_.get() && shown_->revision == project_->revision())
    return shown_->bytes;
  return project_->save();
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
  shown_ = SavedState{project_.get(), revision, saved};
  setSnapshot(std::move(decoded));
  setOutputFrames(std::move(summaries));
  setStaleFrameEdits(stale);

  QSet<QString> ids;
  for (const ProjectSnapshot::Track& track : snapshot_->tracks) {
    for (const ProjectSnapshot::Clip& clip : track.clips) ids.insert(clip.id);
  }
  if (selectedClipID_ && !ids.contains(*selectedClipID_)) setSelectedClipID(std::nullopt);
  QSet<QString> kept = selectedClipIDs_ & ids;
  if (selectedClipID_) kept.insert(*selectedClipID_);
  setSelectedClipIDs(std::move(kept));
}

std::vector<OutputFrameSummary> DocumentWindowModel::shownFrames() const {
  std::vector<OutputFrameSummary> shown;
  for (const OutputFrameSummary& frame : outputFrames_) {
    if (!frame.dropped) shown.push_back(frame);
  }
  return shown;
}

}  // namespace zoetra
