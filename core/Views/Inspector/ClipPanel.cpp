// The clip panels' shared parts and the changes every one of them follows.
#include "Views/Inspector/ClipPanel.h"

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"

namespace zoetra {

// Keeps references to the window's parts for the derived panels and registers the three changes
// they all follow. It does not build: a derived constructor adds its own triggers and then calls
// rebuildNow, as ClipInspector does.
ClipPanel::ClipPanel(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
                     CanvasSlice& canvas, int spacing, QWidget* parent)
    : InspectorPanel(spacing, parent),
      state_(state),
      inspector_(inspector),
      timeline_(timeline),
      canvas_(canvas) {
  observe(&state, &DocumentWindowProperties::snapshotChanged);
  observe(&timeline.mediaFiles(), &MediaFiles::mediaChanged);
  observe(&state.selection(), &SelectionReader::selectedClipIDChanged);
}

}  // namespace zoetra
