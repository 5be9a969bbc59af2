// The documents hold the window models: every folder of the model is theirs to include.
#pragma once

#include "App/Edits/ClipTrim.h"                    // passes
#include "App/Model/Media/DocumentMedia.h"         // passes
#include "App/Model/Shared/PartHost.h"             // passes
#include "App/Model/Window/DocumentWindowModel.h"  // passes
#include "App/Recovery/RecoveryPlaces.h"           // named: App/Recovery/ is in no tier
#include "App/Shell/ZoetraPreferences.h"           // passes
