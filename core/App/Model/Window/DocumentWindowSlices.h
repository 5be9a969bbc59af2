// DocumentWindowSlices: everything a document window offers its views at once: the published state,
// the shared rules and every slice. Only what is handed the whole window holds this (the window's
// view, its commands and keyboard); a view holds the slices it uses instead.
#pragma once

#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"

namespace zoetra {

// DocumentWindowModel implements it; nothing else does. Main thread only, like the model.
class DocumentWindowSlices : public DocumentWindowProperties,
                             public DocumentRules,
                             public TimelineSlice,
                             public CanvasSlice,
                             public InspectorSlice,
                             public DocumentSlice {
 protected:
  using DocumentWindowProperties::DocumentWindowProperties;
};

}  // namespace zoetra
