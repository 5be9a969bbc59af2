// A view source that reaches the SDK beside the library, by a relative path or through the include
// path.
#pragma once

#include <App/../../sdk/Support/Clock.h>  // named: leaves core/

#include "../../sdk/Beaconry.h"  // named: leaves core/
