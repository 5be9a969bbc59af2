// A view header that includes the model, as views may, in each spelling: the layering check must
// not name it.
#pragma once

#include <App/Model/DocumentWindowModel.h>

#include "../App/Model/DocumentWindowModel.h"
#include "App/Model/DocumentWindowModel.h"
