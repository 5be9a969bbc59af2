// The edit logic, which reaches no other folder of the document model's layer.
#pragma once

#include "../Model/Shared/PartHost.h"     // named: App/Edits/ does not reach App/Model/Shared/
#include "App/Edits/CropAspect.h"         // passes
#include "App/Model/Window/EditFields.h"  // named: App/Edits/ does not reach App/Model/Window/
#include "App/Shell/ZoetraPreferences.h"  // named: App/Edits/ does not reach App/Shell/
