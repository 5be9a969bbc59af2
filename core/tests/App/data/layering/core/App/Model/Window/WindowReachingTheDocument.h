// The window model, which assembles its parts and what they share, and reaches up to the documents.
#pragma once

#include "../Media/DocumentMedia.h"       // passes
#include "App/Document/Document.h"        // named: App/Model/Window/ does not reach App/Document/
#include "App/Model/Shared/PartHost.h"    // passes
#include "App/Shell/ZoetraPreferences.h"  // passes
