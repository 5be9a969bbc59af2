// A view header that includes the model, as views may, in each spelling.
#pragma once

#include <App/Model/DocumentWindowModel.h>  // passes

#include "../App/Model/DocumentWindowModel.h"  // passes
#include "App/Model/DocumentWindowModel.h"     // passes
