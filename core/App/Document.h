// Document: the base of the application's documents: whole-state undo steps and the change count.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <functional>
#include <optional>

namespace zoetra {

// Main thread only. Undo keeps whole states, never inverse operations: each step holds one state
// and a title, and undoing or redoing it hands that state to the step's handler, which restores it
// and gives back the state it replaced for the opposite direction. Steps registered in one turn of
// the event loop form one step (the first state is kept, a later title replaces the earlier), so a
// command that makes several edits undoes them together.
class Document : public QObject {
  Q_OBJECT

 public:
  enum class Change { done, undone, redone, cleared };

  // Restores `state`; returns the state it replaced, or nothing when there was none to save (the
  // step then keeps its state). `redo` tells a redo from an undo.
  using UndoHandler = std::function<std::optional<QByteArray>(
      const QByteArray& state, const std::optional<QString>& title, bool redo)>;

  explicit Document(QObject* parent = nullptr);
  ~Document() override;

  QUndoStack& undoStack() { return undoStack_; }

  // Registers one step whose undo restores `state`; merges into the step of this turn of the
  // event loop when there is one. An empty or missing title leaves the step untitled.
  void registerUndo(QByteArray state, const std::optional<QString>& title, UndoHandler handler);

  // Done +1, undone −1, redone +1, cleared 0.
  void updateChangeCount(Change change);
  int changeCount() const { return changeCount_; }
  // Edited while the change count is not 0.
  bool isEdited() const { return changeCount_ != 0; }

 signals:
  void changeCountChanged();

 private:
  class StateCommand;

  void closeGroup() { openStep_ = nullptr; }

  QUndoStack undoStack_;
  int changeCount_ = 0;
  StateCommand* openStep_ = nullptr;  // the step of this turn of the event loop, owned by the stack
};

}  // namespace zoetra
