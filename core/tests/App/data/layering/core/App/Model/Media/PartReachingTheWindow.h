// A part of the window model, which may use what the parts share and another part but not the window that
// assembles it, in any spelling.
#pragma once

#include <App/Model/Window/DocumentWindowModel.h>  // named: App/Model/ does not reach App/Model/Window/

#include "../Window/DocumentWindowModel.h"           // named: App/Model/ does not reach App/Model/Window/
#include "App/Model/Pictures/DocumentPictures.h"     // passes
#include "App/Model/Shared/../Window/WindowParts.h"  // named: App/Model/ does not reach App/Model/Window/
#include "App/Model/Shared/PartHost.h"               // passes
