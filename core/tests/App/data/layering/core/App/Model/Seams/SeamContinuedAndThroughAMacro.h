// Includes the check reads only as the compiler does: a directive continued onto the next line, and
// one whose header a macro names.
#pragma once

#define ZT_WINDOW_MODEL "App/Model/Window/DocumentWindowModel.h"
#include ZT_WINDOW_MODEL  // named: an include through a macro, which the check cannot follow
#include \
    "App/Model/Window/WindowParts.h"  // named: App/Model/Seams/ does not reach App/Model/Window/
#include \
    "App/Edits/CropAspect.h"  // passes
