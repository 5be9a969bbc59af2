// A model header that reaches into the views through the include path in angle brackets: the
// layering check must name it.
#pragma once

#include <Views/Timeline/TimelineGeometry.h>
