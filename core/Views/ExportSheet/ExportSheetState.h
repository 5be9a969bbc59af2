// ExportSheetState: what the export sheet holds for one presentation (format, preset, scale, size
// target, ticked batch presets, the presets error) and everything it does with it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "Export/ExportOptions.h"
#include "Export/ExportPreset.h"

namespace zoetra {

class ExportJobs;
class ExportOperations;
class ExportPresetStore;
class GConfirm;
class SnapshotReader;

// Lives from the moment the sheet opens until it closes, so it outlasts the sheet's widgets, which
// are made again whenever a confirmation has covered the sheet. Reads the document's snapshot,
// estimate and last export options as they are when asked; writes the document only through its
// export operations, `exportSheetVisible` among them. The document may go first: the state then
// does nothing. Main thread only.
class ExportSheetState : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 bytesPerMB = 1'048'576;

  ExportSheetState(ExportJobs& jobs, ExportOperations& operations, const SnapshotReader& document,
                   ExportPresetStore& store, QObject* parent = nullptr);

  ExportPresetStore& store() const { return store_; }

  // The opening steps: the last export's format and scale, then the default preset when the
  // preferences name one in the store. Starts a refresh of the store.
  void open();

  ExportFormat format() const { return format_; }
  void setFormat(ExportFormat format);
  const std::optional<QString>& presetID() const { return presetID_; }
  bool fitUnder() const { return fitUnder_; }
  void setFitUnder(bool on);
  qint64 targetMB() const { return targetMB_; }
  void setTargetMB(qint64 megabytes);
  // Per cent; a preset may set it below the stepper's 10.
  qint64 scalePct() const { return scalePct_; }
  void setScalePct(qint64 percent);
  const std::optional<QString>& presetError() const { return presetError_; }
  bool batchExpanded() const { return batchExpanded_; }
  void setBatchExpanded(bool expanded);
  const std::set<QString>& batch() const { return batch_; }
  void setTicked(const QString& presetID, bool ticked);

  // The formats offered, asked once per presentation.
  const std::vector<ExportFormat>& formats() const { return formats_; }
  // Format, scalePct ÷ 100 unclamped, and a target only for a GIF fitted under a size.
  ExportOptions options() const;

  // Chooses a preset (none: "None") and takes its format, scale and size target when the store
  // has it and the document has a snapshot.
  void apply(const std::optional<QString>& presetID);
  // The chosen preset when the store has it.
  std::optional<ExportPreset> chosenPreset() const;
  // "Under 5.2 MB, at most 800 px wide, ≤ 15 fps." and the notes.
  static QString presetSummary(const ExportPreset& preset);
  // The ready estimate scaled by the area at scalePct (not clamped); "…" while there is none.
  QString estimateText() const;
  // "330 × 198 px", for a GIF followed by the estimate; none without a snapshot.
  std::optional<QString> sizeText() const;
  // A transparent canvas going into a format that flattens it.
  bool warnsOfTransparency() const;
  static QString transparencyMessage(ExportFormat format);
  // The ticked presets in store order.
  std::vector<ExportPreset> batchPresets() const;
  QString batchButtonTitle() const;

  // The sheet's buttons. Each notes its command first; the sheet closes before an export starts,
  // and stays open when a panel is cancelled.
  void runSingle();
  void runBatch();
  void editPresets();
  void restorePresets(GConfirm* confirm);
  void cancel();

 signals:
  void changed();

 private:
  void noteCommand(const QString& command, const QString& via) const;
  void presetsChanged();
  // Closes the sheet; what runs after must not touch this state, which the presenter drops.
  void close();

  // The document's jobs tell whether the document still lives; the other two are its as well.
  QPointer<ExportJobs> jobs_;
  ExportOperations* operations_;
  const SnapshotReader* document_;
  ExportPresetStore& store_;
  std::vector<ExportFormat> formats_;
  ExportFormat format_ = ExportFormat::gif;
  std::optional<QString> presetID_;
  bool fitUnder_ = false;
  qint64 targetMB_ = 5;
  qint64 scalePct_ = 100;
  std::optional<QString> presetError_;
  std::set<QString> batch_;
  bool batchExpanded_ = false;
};

}  // namespace zoetra
