// Whole-state undo steps, their grouping by event-loop turn, and the change count.
#include "App/Document.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUndoCommand>

#include "App/DocumentController.h"
#include "App/FileError.h"
#include "App/FilePanels.h"

namespace zoetra {

// Alternates between two whole states under one title: each run restores the held state and keeps
// the one it replaced for the next run in the other direction.
class Document::StateCommand : public QUndoCommand {
 public:
  // The state passed in is the one the first undo restores. The document pointer is not owned; the
  // step itself lives in that document's undo stack.
  StateCommand(Document* document, QByteArray state, const std::optional<QString>& title, UndoHandler handler)
      : document_(document), state_(std::move(state)), handler_(std::move(handler)) {
    retitle(title);
  }

  void retitle(const std::optional<QString>& title) {
    // An empty or missing title keeps the current text, so a later untitled edit in the same turn
    // cannot blank an earlier title.
    if (title && !title->isEmpty()) setText(*title);
  }

  // The push of a new step: the edit it records has already happened.
  void redo() override {
    // QUndoStack::push calls redo at once. Without this flag the handler would put the old state
    // back as soon as the edit was registered.
    if (!pushed_) {
      pushed_ = true;
      return;
    }
    run(true);
  }
  void undo() override { run(false); }

 private:
  void run(bool redo) {
    // An edit registered after an undo or redo in the same turn must start a step of its own.
    document_->closeGroup();
    const std::optional<QString> title = text().isEmpty() ? std::nullopt : std::optional<QString>(text());
    // With A before the edit and B after it, undo passes A to the handler and keeps the returned
    // B; redo then passes B and keeps A. The count changes only afterwards, so its listeners see
    // the restored state.
    if (std::optional<QByteArray> replaced = handler_(state_, title, redo)) state_ = std::move(*replaced);
    document_->updateChangeCount(redo ? Change::redone : Change::undone);
  }

  Document* document_;
  QByteArray state_;
  UndoHandler handler_;
  bool pushed_ = false;
};

Document::Document(QObject* parent) : QObject(parent) {
  autosaveTimer_.setSingleShot(true);
  autosaveTimer_.setInterval(autosaveDelayMs);
  connect(&autosaveTimer_, &QTimer::timeout, this, [this] { autosave([](std::exception_ptr) {}); });
  // Each count change goes through scheduleAutosave, which restarts or stops the timer, so an
  // autosave waits for a pause in the edits.
  connect(this, &Document::changeCountChanged, this, &Document::scheduleAutosave);
}

Document::~Document() = default;

// Merging needs the open step to be the last command with nothing undone: with three steps and one
// undone, the index is 2 and the count 3, so a new step is pushed and the undone one dropped. A
// merged call discards its state and handler and leaves the change count alone, so several edits
// in one turn add 1 and a single undo takes it back.
void Document::registerUndo(QByteArray state, const std::optional<QString>& title, UndoHandler handler) {
  const int count = undoStack_.count();
  const bool openOnTop = openStep_ != nullptr && count > 0 && undoStack_.index() == count &&
                         undoStack_.command(count - 1) == openStep_;
  if (openOnTop) {
    // The first state of the turn is the one to go back to; only a title can still change.
    openStep_->retitle(title);
    return;
  }
  auto* step = new StateCommand(this, std::move(state), title, std::move(handler));
  undoStack_.push(step);
  updateChangeCount(Change::done);
  openStep_ = step;
  // Queued, so it runs once control is back in the event loop; registrations made before then
  // still merge.
  QMetaObject::invokeMethod(this, &Document::closeGroup, Qt::QueuedConnection);
}

void Document::updateChangeCount(Change change) {
  switch (change) {
    case Change::done:
    case Change::redone:
      ++changeCount_;
      break;
    case Change::undone:
      // The count can go below zero: undoing an edit that was already saved gives -1, which still
      // counts as edited, and redoing it returns to 0.
      --changeCount_;
      break;
    case Change::cleared:
      changeCount_ = 0;
      break;
  }
  emit changeCountChanged();
}

void Document::setFileURL(std::optional<QUrl> url) {
  fileURL_ = std::move(url);
  // Gaining a file can make an edited document eligible for autosave, and losing it stops the
  // timer.
  scheduleAutosave();
  emit displayNameChanged();
}

QString Document::displayName() const {
  if (displayName_) return *displayName_;
  // Only the last suffix is dropped: "a.b.ext" shows as "a.b".
  if (fileURL_) return QFileInfo(fileURL_->toLocalFile()).completeBaseName();
  return untitledNumber_ <= 1 ? QStringLiteral("Untitled")
                              : QStringLiteral("Untitled %1").arg(untitledNumber_);
}

void Document::setDisplayName(const std::optional<QString>& name) {
  displayName_ = name;
  emit displayNameChanged();
}

DocumentController& Document::controllerOrShared() const {
  return controller_ != nullptr ? *controller_ : DocumentController::shared();
}

void Document::scheduleAutosave() {
  // Untitled documents have nowhere to save to; they are asked about when they close.
  if (isEdited() && fileURL_ && !closing_) {
    // Starting a running timer begins its delay again.
    autosaveTimer_.start();
  } else {
    autosaveTimer_.stop();
  }
}

// Writes synchronously and turns whatever writeTo throws into the error passed to the completion.
// On failure the file URL, change count and recent list stay as they were.
void Document::save(const QUrl& url, SaveOperation operation, const SaveCompletion& completion) {
  try {
    writeTo(url, operation);
  } catch (...) {
    finishSave(operation, std::current_exception(), completion);
    return;
  }
  // saveTo writes a copy: the document keeps its own file and its edited state.
  if (operation != SaveOperation::saveTo) {
    setFileURL(url);
    // Comes after setFileURL, which may start the autosave timer while the document is still
    // edited; clearing the count stops it again.
    updateChangeCount(Change::cleared);
  }
  if (operation != SaveOperation::autosaveInPlace) controllerOrShared().noteRecent(url);
  finishSave(operation, nullptr, completion);
}

void Document::finishSave(SaveOperation operation, const std::exception_ptr& error,
                          const SaveCompletion& completion) {
  // The document's own hook runs before the caller's completion, and a null error means success in
  // both.
  saveFinished(operation, error);
  completion(error);
}

void Document::saveDocument(const SaveCompletion& completion) {
  if (fileURL_) {
    save(*fileURL_, SaveOperation::save, completion);
  } else {
    saveDocumentAs(SaveOperation::save, completion);
  }
}

void Document::saveDocumentAs(SaveOperation operation, const SaveCompletion& completion) {
  const SavePanelFunction& panel = sharedSavePanel();
  std::optional<QUrl> chosen;
  if (panel) {
    SavePanelRequest request;
    request.title = operation == SaveOperation::saveAs   ? QStringLiteral("Save As")
                    : operation == SaveOperation::saveTo ? QStringLiteral("Save To")
                                                         : QStringLiteral("Save");
    request.suggestedName = displayName();
    if (fileURL_) request.directory = QUrl::fromLocalFile(QFileInfo(fileURL_->toLocalFile()).absolutePath());
    request.extension = fileExtension();
    chosen = panel(request);
  }
  // Having no panel installed ends the same way as a dismissed one: as a cancelled error.
  if (!chosen) {
    finishSave(operation, std::make_exception_ptr(std::system_error(make_error_code(FileError::cancelled))),
               completion);
    return;
  }
  save(*chosen, operation, completion);
}

void Document::autosave(const SaveCompletion& completion) {
  if (!isEdited() || !fileURL_) {
    // Nothing to write, or nowhere to write it, is reported as success.
    completion(nullptr);
    return;
  }
  save(*fileURL_, SaveOperation::autosaveInPlace, completion);
}

void Document::canClose(const std::function<void(bool)>& done) {
  if (!isEdited()) {
    done(true);
    return;
  }
  if (fileURL_) {
    // A document with a file is saved without asking, and may close only if that write succeeded.
    autosave([done](std::exception_ptr error) { done(!error); });
    return;
  }
  const DocumentController::ConfirmClose& confirm = controllerOrShared().confirmClose;
  // Closing without asking would lose the untitled project.
  if (!confirm) {
    done(false);
    return;
  }
  // The answer may come after the document is gone, so the callback holds a guarded pointer.
  QPointer<Document> self(this);
  confirm(*this, [self, done](DocumentController::CloseChoice choice) {
    switch (choice) {
      case DocumentController::CloseChoice::save:
        if (!self) return done(false);
        // Cancelling the save panel arrives here as an error, so the document stays open.
        self->saveDocument([done](std::exception_ptr error) { done(!error); });
        return;
      case DocumentController::CloseChoice::discard:
        return done(true);
      case DocumentController::CloseChoice::cancel:
        return done(false);
    }
  });
}

void Document::close() {
  if (closing_) return;
  // Set before the signal, so that scheduleAutosave cannot start the timer again during closing.
  // Unsaved edits are not checked here; canClose does that.
  closing_ = true;
  autosaveTimer_.stop();
  emit closed();
  if (controller_ != nullptr) controller_->removeDocument(this);
  // Deferred, because the caller or a slot of this object may still be running.
  deleteLater();
}

}  // namespace zoetra
