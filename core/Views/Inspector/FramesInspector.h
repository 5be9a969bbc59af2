// FramesInspector: the output frames as a grid of thumbnails, the frame selection and the edits of
// the selected frames (drop or restore, reset, their own delay, a hold).
#pragma once

#include <optional>
#include <vector>

#include "App/Model/Shared/DocumentWindowState.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class DocumentWindowProperties;
class FrameGrid;
class FrameThumbnailStore;
class InspectorSlice;
class TransportSlice;

// Main thread only; the model and the store (the model's own) outlive the panel. The selection is
// the model's, so it outlives a tab switch; the anchor and the two steppers' values are the
// panel's and start again with each panel.
class FramesInspector : public InspectorPanel {
  Q_OBJECT

 public:
  FramesInspector(DocumentWindowProperties& state, InspectorSlice& inspector, TransportSlice& transport,
                  FrameThumbnailStore& thumbnails, QWidget* parent = nullptr);

  // A click on the cell at `index` of `frames`, with the keyboard's modifiers as they are now:
  // Shift extends from the anchor, Ctrl adds or removes one frame, anything else selects one.
  // Notes the change and moves the playhead to the frame.
  void select(int index, const std::vector<OutputFrameSummary>& frames);
  // Hands the store the project and every output frame's time; nothing without a project, main
  // media or a saved project.
  void refreshThumbnails();

  std::optional<int> anchor() const { return anchor_; }
  qint64 delayMs() const { return delayMs_; }
  qint64 holdMs() const { return holdMs_; }

  static QString summaryText(const std::vector<OutputFrameSummary>& frames);
  static QString staleText(std::int64_t count);

 protected:
  void build(PanelBuilder& builder) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildSummary(PanelBuilder& builder);
  void buildSelection(PanelBuilder& builder);
  // Whether the drop button reads "Restore": every selected frame still listed is dropped.
  bool restores() const;
  // A labelled stepper of one of the panel's values with the button that writes it.
  PanelBuilder::Control buildValueRow(PanelBuilder& builder, const QString& key,
                                      const PanelBuilder::Stepper& spec, qint64& value,
                                      const QString& buttonTitle, std::function<void(qint64)> press);

  DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  TransportSlice& transport_;
  FrameThumbnailStore& thumbnails_;
  std::optional<int> anchor_;
  qint64 delayMs_ = 100;
  qint64 holdMs_ = 500;
};

}  // namespace zoetra
