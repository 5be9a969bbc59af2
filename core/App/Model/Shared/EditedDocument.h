// EditedDocument: the document a window's model edits, as the model reaches it: the whole-project undo
// steps it registers, the changes it counts, the name and file the window shows, and the media files
// a project package already holds.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <set>

namespace zoetra {

class Document;

// What running an undo step did: the saved project it replaced (none when there was none to save:
// the step then keeps its own), or that the step's project could not be restored and the step must go.
struct UndoOutcome {
  std::optional<QByteArray> replaced;
  bool unrestorable = false;
};
// Restores the saved `project`; `redo` tells a redo from an undo.
using UndoHandler =
    std::function<UndoOutcome(const QByteArray& project, const std::optional<QString>& title, bool redo)>;

// Interface only: the document layer's Document implements it, and the model holds it weakly, as
// the document owns the model. Main thread only.
class EditedDocument : public QObject {
  Q_OBJECT

 public:
  // Registers one step whose undo restores the saved `project`; steps of one turn of the event loop
  // merge.
  virtual void registerUndo(QByteArray project, const std::optional<QString>& title, UndoHandler handler) = 0;
  // One change the person made outside an undo step: the document counts it as edited.
  virtual void countChange() = 0;
  virtual QString displayName() const = 0;
  // Where the document was read from or last saved; none while untitled.
  virtual const std::optional<QUrl>& fileURL() const = 0;
  // The file names in the package's media folder; none for a document that keeps no package.
  virtual std::set<QString> packageMediaNames() const = 0;
  // The document as its own layer knows it, for the views that save or export it.
  virtual Document& asDocument() = 0;

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
