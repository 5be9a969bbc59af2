// UndoHost: what the undo steps need of the window that owns them: its document, the project to
// swap, the refresh from saved bytes and the places a failure shows.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "App/Model/Window/DocumentWindowState.h"

class QObject;

namespace zoetra {

class EditedDocument;
class EngineProject;

// Main thread only; the host outlives the undo part it hands itself to.
class UndoHost {
 public:
  // Steps hold it weakly: one run after it is gone does nothing.
  virtual QObject& hostObject() = 0;
  // Where steps are registered; none registers nothing.
  virtual EditedDocument* editedDocument() const = 0;
  virtual const std::shared_ptr<EngineProject>& project() const = 0;
  virtual void setProject(std::shared_ptr<EngineProject> project) = 0;
  // Publishes the project from its saved bytes; throws like the window's refresh.
  virtual void refreshFrom(const QByteArray& saved) = 0;
  virtual bool hasSnapshot() const = 0;
  virtual void setPhase(const DocumentPhase& phase) = 0;
  virtual void showBanner(const QString& text) = 0;
  // Keeps the playhead inside the project and shows its frame.
  virtual void settlePlayhead() = 0;

 protected:
  ~UndoHost() = default;
};

}  // namespace zoetra
