// ExportPresetStore: the process's list of export presets that the export sheet, the settings and
// the command palette show.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <vector>

#include "Export/ExportPreset.h"

namespace zoetra {

// Main thread only.
class ExportPresetStore : public QObject {
  Q_OBJECT

 public:
  // Made on first use, loading the file on the calling thread.
  static ExportPresetStore& shared();

  explicit ExportPresetStore(QObject* parent = nullptr);

  const std::vector<ExportPreset>& presets() const { return presets_; }
  // Publishes only a list that differs, so observers see no change for an equal one.
  void setPresets(std::vector<ExportPreset> presets);
  // Loads the file on a pool thread and publishes the result here when it differs.
  QCoro::Task<> refresh();

 signals:
  void presetsChanged();

 private:
  std::vector<ExportPreset> presets_;
};

}  // namespace zoetra
