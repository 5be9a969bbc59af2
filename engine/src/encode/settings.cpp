// Encoder settings: refusals, defaults and caps of zt_encoder_new.
#include "encode/settings.h"

#include <cstring>

namespace zt::encode {

// Refuses out-of-range numbers, fills in the default budget and folder, then narrows and caps the
// rest; *out is written only at the end, so a refusal leaves it untouched.
int32_t readSettings(const ZtEncodeSettings& in, Settings* out, std::string_view* temp_dir) {
  if (in.colors >= 65536) return ZT_INVALID;
  if (in.dither > 5) return ZT_INVALID;
  if (in.loop_count >= 0 && in.loop_count > 65535) return ZT_INVALID;
  if (in.palette_mode > 2) return ZT_INVALID;
  if (in.quantizer > 1) return ZT_INVALID;

  const uint64_t budget = in.memory_budget == 0 ? kDefaultMemoryBudget : in.memory_budget;
  *temp_dir = in.temp_dir == nullptr ? std::string_view(kDefaultTempDir) : std::string_view(in.temp_dir);

  if (in.width < 1 || in.width > 65535) return ZT_INVALID;
  if (in.height < 1 || in.height > 65535) return ZT_INVALID;
  if (in.colors < 2 || in.colors > 256) return ZT_INVALID;

  Settings s;
  s.memory_budget = budget;
  s.width = in.width;
  s.height = in.height;
  // The enum casts rely on the range checks above, which keep each number within its named values.
  s.dither = static_cast<DitherMethod>(in.dither);
  s.palette_mode = static_cast<PaletteMode>(in.palette_mode);
  s.quantizer = static_cast<Quantizer>(in.quantizer);
  s.colors = static_cast<uint16_t>(in.colors);
  // A negative count leaves the optional empty, while 0 is stored as a value.
  if (in.loop_count >= 0) s.loop_count = static_cast<uint16_t>(in.loop_count);
  // Capping comes before narrowing: 300 becomes 100, where the cast alone would give 44.
  s.dither_strength = static_cast<uint8_t>(in.dither_strength > 100 ? 100 : in.dither_strength);
  s.lossy = static_cast<uint8_t>(in.lossy > 200 ? 200 : in.lossy);
  s.temporal = static_cast<uint8_t>(in.temporal > 255 ? 255 : in.temporal);
  s.enhanced = in.enhanced != 0;
  s.optimize = in.optimize != 0;
  // Red sits in bits 16 to 23 and anything higher is dropped: 0xFF8040 gives 255, 128, 64.
  s.matte = Matte{static_cast<uint8_t>(in.matte >> 16), static_cast<uint8_t>(in.matte >> 8),
                  static_cast<uint8_t>(in.matte)};
  *out = s;
  return ZT_OK;
}

}  // namespace zt::encode
