// Includes the check reads only as the compiler does: a directive continued onto the next line, and
// one whose header a macro names, which is judged as that header when core/ defines the macro as a
// header's name, named when core/ defines it otherwise, and left to the library that defines it
// when core/ does not. Unformatted, so that the continued lines stay as they are written.
#pragma once

// clang-format off
#define ZT_WINDOW_MODEL "App/Model/Window/DocumentWindowModel.h"
#define ZT_EDIT(name) <App/Edits/name.h>
#include ZT_WINDOW_MODEL  // named: App/Model/Shared/ does not reach App/Model/Window/
#include ZT_EDIT(CropAspect)  // named: an include through a macro, which the check cannot follow
#include FT_FREETYPE_H  // passes
#include \
    "App/Model/Window/WindowParts.h"  // named: App/Model/Shared/ does not reach App/Model/Window/
#include \
    "App/Edits/CropAspect.h"  // passes
// clang-format on
