// A view source that reaches the application above the library, by a path relative to its own
// folder or through the include path in either spelling.
#pragma once

#include <../app/ZoetraApp.h>  // named: leaves core/

#include "../../app/ZoetraApp.h"      // named: leaves core/
#include "App/../../app/ZoetraApp.h"  // named: leaves core/
