// A model header that reaches into the views.
#pragma once

#include "Views/Timeline/TimelineGeometry.h"  // named: ZoetraModel does not reach ZoetraViews
