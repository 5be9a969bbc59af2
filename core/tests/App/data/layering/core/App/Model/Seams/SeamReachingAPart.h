// A seam below the parts, which uses the edit logic but no part and not the window.
#pragma once

#include "../Media/DocumentMedia.h"                // named: App/Model/Seams/ does not reach App/Model/
#include "App/Edits/CropAspect.h"                  // passes
#include "App/Model/Window/DocumentWindowModel.h"  // named: App/Model/Seams/ does not reach App/Model/Window/
