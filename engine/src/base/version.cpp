// The engine's version text, written into export receipts.
#include "base/version.h"

#include "zoetra_engine.h"

extern "C" const char* zt_version(void) { return ZT_VERSION_TEXT; }
