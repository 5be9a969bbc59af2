// ExportOperations: what the views of exports and the window's commands may ask of a document's
// export jobs.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

#include "App/Model/Shared/DocumentWindowState.h"
#include "Export/ExportPreset.h"
#include "Export/ExportRequest.h"

namespace zoetra {

class ZoetraEvent;

// Main thread only. None of them throws to its caller; a failed export shows in the jobs' state.
class ExportOperations {
 public:
  // Writes the project where the request says on a worker thread. Refused without a project,
  // without loaded media or while an export runs: nothing changes and `completion` is never
  // called. True when the export started, so a caller waiting for the completion knows one will
  // come; it runs once on the main thread unless the document is gone by then.
  virtual bool exportTo(const ExportRequest& request, DocumentExportCompletion completion = {}) = 0;
  // Create: a GIF at full size where the save panel says.
  virtual void chooseDestination() = 0;
  // A GIF of the last export's scale and target onto the clipboard, with a note.
  virtual void copyGIF() = 0;
  // One file per preset into `folder`, one after the other; the first failure ends the batch.
  virtual void batchExport(const std::vector<ExportPreset>& presets, const QUrl& folder) = 0;
  virtual void cancel() = 0;
  // Takes the finished or failed export's result away.
  virtual void dismissResult() = 0;
  // The line under the result, after something done with the exported file.
  virtual void showResultNote(const QString& note) = 0;
  virtual void setGIFPreview(bool on) = 0;
  // Opening the sheet notes the panel.
  virtual void setExportSheetVisible(bool visible) = 0;
  // A usage event of an export view, on the document's sink.
  virtual void note(const ZoetraEvent& event) = 0;

 protected:
  ~ExportOperations() = default;
};

}  // namespace zoetra
