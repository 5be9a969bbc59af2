// A model header that reaches into the views: the layering check must name it.
#pragma once

#include "Views/Timeline/TimelineGeometry.h"
