// A model header that reaches into the views by a path relative to its own folder: the layering
// check must name it.
#pragma once

#include "../../Views/Timeline/TimelineGeometry.h"
