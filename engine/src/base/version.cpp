// The engine's version text, written into export receipts.
#include "zoetra_engine.h"

extern "C" const char* zt_version(void) { return "0.1.0"; }
