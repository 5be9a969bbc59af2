// A folder of the document model's layer that is in no tier: under no order, both ways.
#pragma once

#include "App/Model/Shared/PartHost.h"  // named: App/Recovery/ is in no tier
#include "Base/AtomicWrite.h"           // passes
