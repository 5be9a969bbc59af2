// ExportSlice: what the export sheet, the result card and the action bar ask of a document window.
#pragma once

#include <vector>

#include "App/Model/InspectorSlice.h"
#include "Export/ExportOptions.h"
#include "Export/ExportPreset.h"
#include "Export/ExportRequest.h"

namespace zoetra {

class ExportProgress;

class ExportSlice : public InspectorSlice {
 public:
  using ExportOutcome = DocumentExportOutcome;
  using ExportCompletion = DocumentExportCompletion;

  virtual ExportProgress& exportProgress() const = 0;
  virtual const ExportOptions& lastExportOptions() const = 0;
  // True when the export started, so a caller waiting for the completion knows one will come.
  virtual bool exportTo(const ExportRequest& request, ExportCompletion completion = {}) = 0;
  virtual void chooseExportDestination() = 0;
  virtual void copyGIF() = 0;
  virtual void batchExport(const std::vector<ExportPreset>& presets, const QUrl& folder) = 0;
  virtual void cancelExport() = 0;
  virtual void dismissExportResult() = 0;
  virtual QString exportBaseName() const = 0;

 protected:
  using InspectorSlice::InspectorSlice;
};

}  // namespace zoetra
