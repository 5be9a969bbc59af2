// A view source that reaches the SDK beside the library by a relative path: the layering check must
// name it.
#pragma once

#include "../../sdk/Beaconry.h"
