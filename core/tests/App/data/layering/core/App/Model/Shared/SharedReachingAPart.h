// What the parts share, below them, which uses the edit logic but no part and not the window.
#pragma once

#include "../Media/DocumentMedia.h"                // named: App/Model/Shared/ does not reach App/Model/
#include "App/Edits/CropAspect.h"                  // passes
#include "App/Model/Window/DocumentWindowModel.h"  // named: App/Model/Shared/ does not reach App/Model/Window/
