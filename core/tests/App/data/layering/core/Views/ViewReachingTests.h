// A view source that reaches core/'s tests, by a relative path or through the include path.
#pragma once

#include <tests/Support/WidgetKit.h>  // named: in no layer of core/

#include "../tests/TestSupport.h"             // named: in no layer of core/
#include "tests/Document/DocumentSliceKit.h"  // named: in no layer of core/
