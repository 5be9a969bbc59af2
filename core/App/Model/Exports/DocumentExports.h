// DocumentExports: a document's export jobs (the one export task with its progress, Create, Copy
// GIF and batches), its GIF size estimate with the GIF colour preview, and the export sheet's
// visibility; owned by the model.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Shared/DocumentWindowState.h"
#include "Export/DocumentExporters.h"
#include "Export/ExportOptions.h"
#include "Export/ExportPreset.h"
#include "Export/ExportRequest.h"

namespace zoetra {

class PartHost;
class ExportProgress;

// Main thread only. Publishes its own state: views see it as ExportJobs and call it as
// ExportOperations; the setters below are the model's and its tests'.
class DocumentExports : public ExportJobs, public ExportOperations {
  Q_OBJECT

 public:
  DocumentExports(PartHost& host, DocumentExporters exporters);
  ~DocumentExports() override;
  DocumentExports(const DocumentExports&) = delete;
  DocumentExports& operator=(const DocumentExports&) = delete;

#ifdef ZT_TEST_HOOKS
  // Waits up to `msecs` for every estimate build handed to the estimates' threads to end; false
  // when one is still running then.
  static bool waitForEstimateBuildsForTest(int msecs);
#endif

  // --- ExportJobs ---
  const DocumentExportState& exportState() const override { return exportState_; }
  std::int64_t exportsFinished() const override { return exportsFinished_; }
  const std::optional<QString>& exportNote() const override { return exportNote_; }
  const DocumentEstimateState& estimate() const override { return estimate_; }
  bool gifPreview() const override { return gifPreview_; }
  bool exportSheetVisible() const override { return exportSheetVisible_; }
  const ExportProgress& progress() const override { return *progress_; }
  const ExportOptions& lastOptions() const override { return lastOptions_; }
  QString baseName() const override;

  // --- ExportOperations ---
  // A project that cannot be saved fails at once, without a task or completion.
  bool exportTo(const ExportRequest& request, DocumentExportCompletion completion = {}) override;
  void chooseDestination() override;
  // The GIF goes to the caches' "Clipboard" folder first.
  void copyGIF() override;
  // Each preset's limits apply to the canvas as it is when the batch starts.
  void batchExport(const std::vector<ExportPreset>& presets, const QUrl& folder) override;
  void cancel() override;
  void dismissResult() override;
  void showResultNote(const QString& note) override;
  // Shows the preview in the estimate's GIF colours, or in the original ones.
  void setGIFPreview(bool on) override;
  void setExportSheetVisible(bool visible) override;
  void note(const ZoetraEvent& event) override;

  // --- The model's ---
  // After 300 ms of quiet, and not while playing, builds the GIF size estimate of the project as it
  // is now; a newer schedule cancels this one.
  void scheduleEstimate();
  ExportProgress& progress() { return *progress_; }
  std::optional<TaskHandle>& task() { return task_; }
  std::optional<TaskHandle>& estimateTask() { return estimateTask_; }
  void setLastOptions(const ExportOptions& options) { lastOptions_ = options; }
  // The session of the latest finished estimate.
  const std::shared_ptr<PreviewQuantizer>& previewSession() const { return previewSession_; }
  // Each stores, then signals.
  void setExportState(const DocumentExportState& state);
  void setExportNote(const std::optional<QString>& note);
  void setEstimate(const DocumentEstimateState& estimate);

 private:
  struct EstimateJob;
  struct Batch;
  void advanceEstimate(const std::shared_ptr<EstimateJob>& job);
  void exportNext(const std::shared_ptr<Batch>& batch);

  PartHost& host_;
  DocumentExporters exporters_;
  std::unique_ptr<ExportProgress> progress_;
  std::optional<TaskHandle> task_;
  ExportOptions lastOptions_;
  std::optional<TaskHandle> estimateTask_;
  std::shared_ptr<EstimateJob> estimateJob_;
  std::shared_ptr<PreviewQuantizer> previewSession_;
  DocumentExportState exportState_;
  std::int64_t exportsFinished_ = 0;
  std::optional<QString> exportNote_;
  DocumentEstimateState estimate_;
  bool gifPreview_ = false;
  bool exportSheetVisible_ = false;
};

}  // namespace zoetra
