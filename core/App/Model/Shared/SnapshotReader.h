// SnapshotReader: what a view that only reads the document sees of it: its phase and snapshot,
// and their changes.
#pragma once

#include <QMetaObject>
#include <functional>
#include <optional>

#include "App/Model/Shared/DocumentWindowState.h"
#include "Engine/ProjectSnapshot.h"

class QObject;

namespace zoetra {

// Main thread only. The reader outlives the views that hold it.
class SnapshotReader {
 public:
  virtual const DocumentPhase& phase() const = 0;
  virtual const std::optional<ProjectSnapshot>& snapshot() const = 0;
  // Runs `changed` after each change, on the main thread, until `receiver` goes.
  virtual QMetaObject::Connection onPhaseChanged(const QObject* receiver,
                                                 std::function<void()> changed) const = 0;
  virtual QMetaObject::Connection onSnapshotChanged(const QObject* receiver,
                                                    std::function<void()> changed) const = 0;

 protected:
  ~SnapshotReader() = default;
};

}  // namespace zoetra
