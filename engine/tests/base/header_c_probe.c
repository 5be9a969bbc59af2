/* Compiled as C11: the public header must stand alone in a C translation unit. */
#include "zoetra_engine.h"

#if !defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L
#error "this probe must be compiled as C11 or later"
#endif

size_t zt_probe_error_size(void) { return sizeof(ZtError); }
size_t zt_probe_layer_size(void) { return sizeof(ZtLayer); }
size_t zt_probe_settings_size(void) { return sizeof(ZtEncodeSettings); }
const char* zt_probe_version(void) { return zt_version(); }
int64_t zt_probe_flicks_per_second(void) { return ZT_FLICKS_PER_SECOND; }
