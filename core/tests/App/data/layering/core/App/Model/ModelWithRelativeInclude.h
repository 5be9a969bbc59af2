// A model header that reaches into the views by a path relative to its own folder.
#pragma once

#include "../../Views/Timeline/TimelineGeometry.h"  // named: ZoetraModel does not reach ZoetraViews
