// DocumentUndo: the undo side of a document's edit path: the saved bytes its snapshot shows, which
// a failed refresh goes back to, the last keyed edit that rapid repeats merge into, and the
// whole-project steps it registers with the document and runs when they are undone or redone; owned
// by the window's model, which it reaches through its host.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>

#include "App/Model/Shared/EditedDocument.h"

namespace zoetra {

class PartHost;
class DocumentMedia;
class ZoetraEventSink;
class EngineProject;

// Main thread only.
class DocumentUndo {
 public:
  using Clock = std::chrono::steady_clock;

  DocumentUndo(PartHost& host, DocumentMedia& media, ZoetraEventSink& sink);
  DocumentUndo(const DocumentUndo&) = delete;
  DocumentUndo& operator=(const DocumentUndo&) = delete;

  // The snapshot now shows `bytes`, saved from `project` at `revision`.
  void remember(const EngineProject* project, std::uint64_t revision, QByteArray bytes);
  // An edit changed nothing but the engine's edit count: what is shown is still the saved project.
  void stillShown(const EngineProject& project);
  // The project's saved bytes: the ones the snapshot was decoded from while the engine has had no
  // edit since, else a fresh save. Throws EngineError.
  QByteArray savedProject(const EngineProject& project) const;

  // Whether an edit keyed `key` at `now` merges into the last step, which is the case when it
  // repeats the last edit's key less than a second after it. Remembers it as the last edit.
  bool merges(const std::optional<QString>& key, Clock::time_point now);
  // A step that restores the saved `project` when undone.
  void registerStep(const QByteArray& project, const std::optional<QString>& name);
  // After a refresh failed: the banner says why, and the engine goes back to the saved project the
  // snapshot shows, or the phase shows the failure when there is none or it no longer loads.
  void recover(const std::exception& error);

 private:
  // Runs an undo or redo step: restores `saved` and gives back the saved project it replaced.
  UndoOutcome runStep(const QByteArray& saved, const std::optional<QString>& name, bool redo);
  // False, with the banner saying why, when `saved` no longer loads or refreshes.
  bool restore(const QByteArray& saved);

  struct Shown {
    const EngineProject* project = nullptr;
    std::uint64_t revision = 0;
    QByteArray bytes;
  };
  struct KeyedEdit {
    QString key;
    Clock::time_point time;
  };

  PartHost& host_;
  DocumentMedia& media_;
  ZoetraEventSink& sink_;
  std::optional<Shown> shown_;
  std::optional<KeyedEdit> last_;
};

}  // namespace zoetra
