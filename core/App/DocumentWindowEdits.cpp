// The edit path of a document: applying an edit, merging rapid repeats, whole-project undo steps,
// and the refresh that republishes the project after every change.
#include <QThread>
#include <set>

#include "App/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Rapid repeats of one kind of edit (a slider drag) merge into one undo step.
constexpr auto kCoalesceWindow = std::chrono::seconds(1);

std::optional<QByteArray> trySave(const EngineProject& project) {
  try {
    return project.save();
  } catch (const EngineError&) {
    return std::nullopt;
  }
}

}  // namespace

void DocumentWindowModel::showFailure(const std::exception& error) {
  if (const auto* engine = dynamic_cast<const EngineError*>(&error)) {
    setBanner(engine->description());
  } else {
    setBanner(QString::fromUtf8(error.what()));
  }
}

DocumentWindowModel::ApplyOutcome DocumentWindowModel::apply(const nlohmann::json& op,
                                                             const std::optional<QString>& actionName,
                                                             const std::optional<QString>& coalesce) {
  if (applyObserver_) applyObserver_(op, actionName, coalesce);
  if (!project_) return ApplyOutcome::noProject;
  // Without the state before, the edit still goes through; it just cannot be undone.
  const std::optional<QByteArray> before = trySave(*project_);
  try {
    project_->apply(op);
    if (!before) {
      refresh();
      return ApplyOutcome::applied;
    }
    const std::optional<QByteArray> after = trySave(*project_);
    if (after && *after == *before) return ApplyOutcome::unchanged;
    refresh();
  } catch (const std::exception& error) {
    showFailure(error);
    return ApplyOutcome::failed;
  }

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
                                 bool redo) -> std::optional<QByteArray> {
                            if (!weak) return std::nullopt;
                            return weak->runUndoStep(json, title, redo);
                          });
}

std::optional<QByteArray> DocumentWindowModel::runUndoStep(const QByteArray& state,
                                                           const std::optional<QString>& name, bool redo) {
  Q_ASSERT_X(thread() == QThread::currentThread(), "DocumentWindowModel", "undo runs on the model's thread");
  sink_->note(ZoetraEvent::undone(name.value_or(QStringLiteral("edit")), redo));
  const std::optional<QByteArray> current = project_ ? trySave(*project_) : std::nullopt;
  // The next keyed edit never merges into a step across an undo or redo.
  lastCoalesce_.reset();
  restore(state);
  return current;
}

void DocumentWindowModel::restore(const QByteArray& state) {
  std::shared_ptr<EngineProject> restored;
  try {
    restored = std::make_shared<EngineProject>(state);
  } catch (const EngineError&) {
    // A state that no longer loads leaves the project as it is.
    return;
  }
  replayRelinks(*restored);
  project_ = std::move(restored);
  try {
    refresh();
  } catch (const std::exception&) {
  }
  setPlayhead(std::min(clock_->time(), std::max<std::int64_t>(duration() - 1, 0)));
  preview_->show(clock_->time());
}

void DocumentWindowModel::replayRelinks(EngineProject& project) const {
  if (relinks_.empty()) return;
  std::optional<ProjectSnapshot> restored;
  try {
    restored = project.snapshot();
  } catch (const std::exception&) {
    return;
  }
  for (const Relink& relink : relinks_) {
    for (const ProjectSnapshot::Asset& asset : restored->assets) {
      if (asset.id != relink.assetID || asset.path != relink.replacedPath) continue;
      try {
        project.apply(relink.record);
      } catch (const std::exception&) {
        // The engine refused the record; the asset stays as the state had it.
      }
    }
  }
}

std::optional<QString> DocumentWindowModel::opName(const nlohmann::json& op) {
  if (!op.is_object()) return std::nullopt;
  const auto name = op.find("op");
  if (name == op.end() || !name->is_string()) return std::nullopt;
  if (*name != "batch") return QString::fromStdString(name->get<std::string>());
  const auto ops = op.find("ops");
  if (ops == op.end() || !ops->is_array()) return QStringLiteral("batch");
  std::set<std::string> names;
  for (const nlohmann::json& sub : *ops) {
    if (!sub.is_object()) return QStringLiteral("batch");
    const auto subName = sub.find("op");
    if (subName != sub.end() && subName->is_string()) names.insert(subName->get<std::string>());
  }
  if (names.empty()) return QStringLiteral("batch");
  QString joined = QStringLiteral("batch:");
  for (const std::string& each : names) {
    if (joined.size() > 6) joined += QLatin1Char('+');
    joined += QString::fromStdString(each);
  }
  return joined;
}

void DocumentWindowModel::refresh() {
  if (!project_) return;
  // Decoded from a fresh save, never from the edit, so it shows what the engine stored.
  setSnapshot(ProjectSnapshot::decode(project_->save()));
  const std::vector<ZtOutputFrame> frames = project_->outputFrames();
  std::vector<ZtOutputFrameSummary> summaries;
  summaries.reserve(frames.size());
  for (const ZtOutputFrame& frame : frames) {
    summaries.push_back(
        {frame.time, frame.delay_cs, (frame.flags & 1) != 0, (frame.flags & 2) != 0, (frame.flags & 4) != 0});
  }
  setOutputFrames(std::move(summaries));
  setStaleFrameEdits(project_->staleFrameEdits());
  preview_->configure(project_, *snapshot_, mediaSources());

  QSet<QString> ids;
  for (const ProjectSnapshot::Track& track : snapshot_->tracks) {
    for (const ProjectSnapshot::Clip& clip : track.clips) ids.insert(clip.id);
  }
  if (selectedClipID_ && !ids.contains(*selectedClipID_)) setSelectedClipID(std::nullopt);
  QSet<QString> kept = selectedClipIDs_ & ids;
  if (selectedClipID_) kept.insert(*selectedClipID_);
  setSelectedClipIDs(std::move(kept));
}

std::vector<ZtOutputFrameSummary> DocumentWindowModel::shownFrames() const {
  std::vector<ZtOutputFrameSummary> shown;
  for (const ZtOutputFrameSummary& frame : outputFrames_) {
    if (!frame.dropped) shown.push_back(frame);
  }
  return shown;
}

}  // namespace zoetra
