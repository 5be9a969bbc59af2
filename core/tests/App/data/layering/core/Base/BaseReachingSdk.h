// The lowest layer, climbing out of core/ from its own folder's name on the include path.
#pragma once

#include "Base/../../sdk/Support/Clock.h"  // named: leaves core/
