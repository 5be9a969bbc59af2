// A view source that reaches the application above the library by a path relative to its own folder:
// the layering check must name it.
#pragma once

#include "../../app/ZoetraApp.h"
