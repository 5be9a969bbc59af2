// Whole-project undo steps, the merging of rapid repeats of one edit, and the memory of the saved
// bytes the snapshot shows, which spares a save before every edit.
#include "App/Model/Undo/DocumentUndo.h"

#include <QPointer>
#include <QThread>

#include "App/Model/Media/DocumentMedia.h"
#include "App/Model/Shared/PartHost.h"
#include "Base/PlatformError.h"
#include "Engine/EngineProject.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Rapid repeats of one kind of edit (a slider drag) merge into one undo step.
constexpr auto kMergeWindow = std::chrono::seconds(1);

}  // namespace

DocumentUndo::DocumentUndo(PartHost& host, DocumentMedia& media, ZoetraEventSink& sink)
    : host_(host), media_(media), sink_(sink) {}

void DocumentUndo::remember(const EngineProject* project, std::uint64_t revision, QByteArray bytes) {
  shown_ = Shown{project, revision, std::move(bytes)};
}

void DocumentUndo::stillShown(const EngineProject& project) {
  if (shown_ && shown_->project == &project) shown_->revision = project.revision();
}

QByteArray DocumentUndo::savedProject(const EngineProject& project) const {
  if (shown_ && shown_->project == &project && shown_->revision == project.revision()) return shown_->bytes;
  return project.save();
}

bool DocumentUndo::merges(const std::optional<QString>& key, Clock::time_point now) {
  // The run's first step already goes back to the project before the whole run.
  const bool merged = key && last_ && last_->key == *key && now - last_->time < kMergeWindow;
  last_ = key ? std::optional<KeyedEdit>(KeyedEdit{*key, now}) : std::nullopt;
  return merged;
}

void DocumentUndo::registerStep(const QByteArray& project, const std::optional<QString>& name) {
  EditedDocument* document = host_.editedDocument();
  if (!document) return;
  // The host owns this part: while the host is there, so is `this`.
  QPointer<QObject> weak(&host_.hostObject());
  document->registerUndo(
      project, name,
      [weak, this](const QByteArray& json, const std::optional<QString>& title, bool redo) -> UndoOutcome {
        if (!weak) return {};
        return runStep(json, title, redo);
      });
}

UndoOutcome DocumentUndo::runStep(const QByteArray& saved, const std::optional<QString>& name, bool redo) {
  Q_ASSERT_X(host_.hostObject().thread() == QThread::currentThread(), "DocumentUndo",
             "undo runs on the window's thread");
  sink_.note(ZoetraEvent::undone(name.value_or(QStringLiteral("edit")), redo));
  std::optional<QByteArray> current;
  if (const std::shared_ptr<EngineProject>& project = host_.project()) {
    try {
      current = savedProject(*project);
    } catch (const EngineError&) {
      // Unsaveable now: the step keeps its project and the opposite direction finds nothing new.
    }
  }
  // The next keyed edit never merges into a step across an undo or redo.
  last_.reset();
  if (!restore(saved)) return {std::nullopt, true};
  return {std::move(current), false};
}

bool DocumentUndo::restore(const QByteArray& saved) {
  std::shared_ptr<EngineProject> restored;
  try {
    restored = std::make_shared<EngineProject>(saved);
    media_.replayRelinks(*restored);
    // Published only once it refreshed, so a failure leaves the project and its snapshot as they were.
    const std::shared_ptr<EngineProject> previous = host_.project();
    host_.setProject(restored);
    try {
      host_.refreshFrom(restored->save());
    } catch (...) {
      host_.setProject(previous);
      throw;
    }
  } catch (const std::exception& error) {
    host_.showBanner(QStringLiteral("That step can't be undone any more: ") + userText(error));
    return false;
  }
  host_.settlePlayhead();
  return true;
}

void DocumentUndo::recover(const std::exception& error) {
  host_.showBanner(userText(error));
  if (!shown_ || !host_.snapshot().has_value()) {
    host_.setPhase(DocumentPhase::failed(userText(error)));
    return;
  }
  // A copy: the refresh below replaces what is remembered.
  const QByteArray shown = shown_->bytes;
  try {
    host_.setProject(std::make_shared<EngineProject>(shown));
    host_.refreshFrom(shown);
  } catch (const std::exception& failure) {
    // Not even the project last shown loads again: nothing consistent is left to show.
    host_.setPhase(DocumentPhase::failed(userText(failure)));
  }
}

}  // namespace zoetra
