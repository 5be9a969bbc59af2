// ExportJobs: what the views of exports read of a document's export jobs and its size estimate,
// with a signal for each change.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "App/Model/Shared/DocumentWindowState.h"
#include "Export/ExportOptions.h"

namespace zoetra {

class ExportProgress;

// Read-only: the part that owns the jobs writes them, on the main thread only. Every change
// signals, also a change to an equal value. A view may watch the object with a QPointer: the
// document that owns it outlives it.
class ExportJobs : public QObject {
  Q_OBJECT

 public:
  // The one export's state: idle, running, finished with the receipt, or failed with the reason.
  virtual const DocumentExportState& exportState() const = 0;
  bool isExporting() const { return exportState().kind == DocumentExportState::Kind::running; }
  // Counts the exports that finished, for the spray at each one.
  virtual std::int64_t exportsFinished() const = 0;
  // The line under the last result: a copy, a batch's files, or what the desktop could not do.
  virtual const std::optional<QString>& exportNote() const = 0;
  virtual const DocumentEstimateState& estimate() const = 0;
  // The preview shows the estimate's GIF colours rather than the original ones.
  virtual bool gifPreview() const = 0;
  virtual bool exportSheetVisible() const = 0;
  // The running export's phase; the last one's after it ended.
  virtual const ExportProgress& progress() const = 0;
  virtual const ExportOptions& lastOptions() const = 0;
  // The saved project's name, else the main media file's, without the extension; else "Zoetra".
  virtual QString baseName() const = 0;

 signals:
  void exportStateChanged();
  void exportsFinishedChanged();
  void exportNoteChanged();
  void estimateChanged();
  void gifPreviewChanged();
  void exportSheetVisibleChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
