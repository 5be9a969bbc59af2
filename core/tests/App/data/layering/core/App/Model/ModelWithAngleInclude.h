// A model header that reaches into the views through the include path in angle brackets.
#pragma once

#include <Views/Timeline/TimelineGeometry.h>  // named: ZoetraModel does not reach ZoetraViews
