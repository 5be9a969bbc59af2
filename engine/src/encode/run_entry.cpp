// C entry points that run the encoder (finish, estimate, preview): not available yet.
#include "encode/encoder.h"

namespace zt::encode {

// No palette is built yet, so the cache never holds a set.
void dropPaletteCache(ZtEncoder& encoder) { encoder.cache = PaletteCache{}; }

}  // namespace zt::encode

// The encode run is not built yet; say so rather than pretend a file was written.
extern "C" int32_t zt_encoder_finish(ZtEncoder*, const char*, ZtProgressFn, void*) { return ZT_UNSUPPORTED; }

extern "C" int32_t zt_encoder_estimate(ZtEncoder*, uint32_t, uint64_t* out_bytes) {
  (void)out_bytes;
  return ZT_UNSUPPORTED;
}

extern "C" int32_t zt_encoder_quantize_preview(ZtEncoder*, const uint8_t*, uint32_t, uint8_t*) {
  return ZT_UNSUPPORTED;
}
