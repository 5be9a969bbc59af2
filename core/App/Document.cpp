// Whole-state undo steps, their grouping by event-loop turn, and the change count.
#include "App/Document.h"

#include <QMetaObject>
#include <QUndoCommand>

namespace zoetra {

// Alternates between two whole states under one title: each run restores the held state and keeps
// the one it replaced for the next run in the other direction.
class Document::StateCommand : public QUndoCommand {
 public:
  StateCommand(Document* document, QByteArray state, const std::optional<QString>& title, UndoHandler handler)
      : document_(document), state_(std::move(state)), handler_(std::move(handler)) {
    retitle(title);
  }

  void retitle(const std::optional<QString>& title) {
    if (title && !title->isEmpty()) setText(*title);
  }

  // The push of a new step: the edit it records has already happened.
  void redo() override {
    if (!pushed_) {
      pushed_ = true;
      return;
    }
    run(true);
  }
  void undo() override { run(false); }

 private:
  void run(bool redo) {
    document_->closeGroup();
    const std::optional<QString> title = text().isEmpty() ? std::nullopt : std::optional<QString>(text());
    if (std::optional<QByteArray> replaced = handler_(state_, title, redo)) state_ = std::move(*replaced);
    document_->updateChangeCount(redo ? Change::redone : Change::undone);
  }

  Document* document_;
  QByteArray state_;
  UndoHandler handler_;
  bool pushed_ = false;
};

Document::Document(QObject* parent) : QObject(parent) {}

Document::~Document() = default;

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
  QMetaObject::invokeMethod(this, &Document::closeGroup, Qt::QueuedConnection);
}

void Document::updateChangeCount(Change change) {
  switch (change) {
    case Change::done:
    case Change::redone:
      ++changeCount_;
      break;
    case Change::undone:
      --changeCount_;
      break;
    case Change::cleared:
      changeCount_ = 0;
      break;
  }
  emit changeCountChanged();
}

}  // namespace zoetra
