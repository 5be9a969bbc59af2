// ClipPanel: what the inspector's panels about the selected clip share: the window parts they read
// and edit through, and running again when the project, its media or the selection changes.
#pragma once

#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class InspectorSlice;
class TimelineSlice;

// The clip, effects and overlays panels. Main thread only; the model outlives the panel.
class ClipPanel : public InspectorPanel {
  Q_OBJECT

 protected:
  ClipPanel(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
            CanvasSlice& canvas, int spacing, QWidget* parent);

  DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  TimelineSlice& timeline_;
  CanvasSlice& canvas_;
};

}  // namespace zoetra
