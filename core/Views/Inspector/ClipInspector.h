// ClipInspector and ClipSections: the clip tab's panel, the selected transition above the selected
// clip's sections, a note for several clips, or a note saying how to get something to edit.
#pragma once

#include <QString>

#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/ClipPanel.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class InspectorSlice;
class TimelineSlice;

// Runs again on every change of the snapshot, the media, the selection and the playhead, so each
// section reads the clip as the current snapshot holds it and the values at the playhead. Main
// thread only; the model outlives the panel.
class ClipInspector : public ClipPanel {
  Q_OBJECT

 public:
  static constexpr int sectionSpacing = 8;

  ClipInspector(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
                CanvasSlice& canvas, QWidget* parent = nullptr);

  static QString emptyText();
  static QString severalText(qsizetype count);

 protected:
  void build(PanelBuilder& builder) override;
};

// The sections of one clip, in their fixed order, each only where it applies to the clip's kind.
// Made for one run of the panel: it holds references into that run's values, so the actions it
// hands the builder capture the model and copies, never the sections themselves.
class ClipSections {
 public:
  ClipSections(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
               CanvasSlice& canvas, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

 private:
  void buildEdit(PanelBuilder& builder) const;

  DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  TimelineSlice& timeline_;
  CanvasSlice& canvas_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
