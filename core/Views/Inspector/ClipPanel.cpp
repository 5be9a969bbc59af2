// The clip panels' shared parts and the changes every one of them follows.
#include "Views/Inspector/ClipPanel.h"

#include "App/Model/DocumentWindowProperties.h"
#include "App/Model/MediaFiles.h"
#include "App/Model/SelectionReader.h"
#include "App/Model/TimelineSlice.h"

namespace zoetra {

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
