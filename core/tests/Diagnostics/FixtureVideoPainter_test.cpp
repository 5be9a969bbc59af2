// The picture of fixture frames and reading their code bar back.
#include "Diagnostics/FixtureVideoPainter.h"

#include <gtest/gtest.h>
