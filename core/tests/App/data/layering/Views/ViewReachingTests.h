// A view source that reaches core/'s tests by a relative path: the layering check must name it.
#pragma once

#include "../tests/TestSupport.h"
