// DocumentExports: a document's export jobs (the one export task with its progress, Create, Copy
// GIF and batches) and its GIF size estimate with the GIF colour preview; owned by the model.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "App/Model/DocumentWindowState.h"
#include "Export/DocumentExporters.h"
#include "Export/ExportOptions.h"
#include "Export/ExportPreset.h"
#include "Export/ExportRequest.h"

namespace zoetra {

class DocumentWindowModel;
class EngineProject;
class ExportProgress;
class ZoetraEventSink;

// Main thread only; what it shows it publishes through the model's properties.
class DocumentExports {
 public:
  // The project's saved bytes as the undo steps remember them; throws like saving.
  using SavedState = std::function<QByteArray(const EngineProject& project)>;

  DocumentExports(DocumentWindowModel& model, ZoetraEventSink& sink, SavedState savedState,
                  DocumentExporters exporters);
  ~DocumentExports();
  DocumentExports(const DocumentExports&) = delete;
  DocumentExports& operator=(const DocumentExports&) = delete;

  ExportProgress& progress() const { return *progress_; }
  std::optional<TaskHandle>& task() { return task_; }
  const ExportOptions& lastOptions() const { return lastOptions_; }
  void setLastOptions(const ExportOptions& options) { lastOptions_ = options; }
  std::optional<TaskHandle>& estimateTask() { return estimateTask_; }
  // The session of the latest finished estimate.
  const std::shared_ptr<PreviewQuantizer>& previewSession() const { return previewSession_; }

  // Writes the project where the request says on a worker thread. Refused without
  // a project, without loaded media or while an export runs: nothing changes and `completion` is
  // never called. A project that cannot be saved fails at once, without a task or completion.
  // Otherwise `completion` runs once on the main thread when the export ends, unless the model is
  // gone by then. True when the export started, so a caller waiting for the completion knows
  // whether one will come.
  bool exportTo(const ExportRequest& request, DocumentExportCompletion completion);
  // Create: a GIF at full size where the save panel says.
  void chooseDestination();
  // A GIF of the last export's scale and target in the caches' "Clipboard" folder, then onto the
  // clipboard with a note.
  void copyGIF();
  // One file per item into `folder`, one after the other; the first failure ends the batch.
  // Each preset's limits apply to the canvas as it is when the batch starts.
  void batchExport(const std::vector<ExportPreset>& presets, const QUrl& folder);
  void cancel();
  // The saved project's name, else the main media file's, without the extension; else "Zoetra".
  QString baseName() const;
  // After 300 ms of quiet, and not while playing, builds the GIF size estimate of the project as it
  // is now; a newer schedule cancels this one.
  void scheduleEstimate();
  // Shows the preview in the estimate's GIF colours, or in the original ones.
  void setGIFPreview(bool on);

 private:
  struct EstimateJob;
  struct Batch;
  void advanceEstimate(const std::shared_ptr<EstimateJob>& job);
  void exportNext(const std::shared_ptr<Batch>& batch);

  DocumentWindowModel& model_;
  ZoetraEventSink& sink_;
  SavedState savedState_;
  DocumentExporters exporters_;
  std::unique_ptr<ExportProgress> progress_;
  std::optional<TaskHandle> task_;
  ExportOptions lastOptions_;
  std::optional<TaskHandle> estimateTask_;
  std::shared_ptr<EstimateJob> estimateJob_;
  std::shared_ptr<PreviewQuantizer> previewSession_;
};

}  // namespace zoetra
