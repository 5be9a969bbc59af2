// DocumentWindowSlices: everything a document window offers its views at once: the published state,
// the shared rules and every slice. Only what is handed the whole window holds this (the window's
// view, its commands and keyboard); a view holds the slices it uses instead.
#pragma once

#include "App/Model/CanvasSlice.h"
#include "App/Model/DocumentRules.h"
#include "App/Model/DocumentSlice.h"
#include "App/Model/DocumentWindowProperties.h"
#include "App/Model/InspectorSlice.h"
#include "App/Model/SelectionReader.h"
#include "App/Model/TimelineSlice.h"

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
