// Encoder settings as stored in the handle: range checks, caps and the method numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zoetra_engine.h"

namespace zt::encode {

// Numbers of the settings' dither field, in the order of the project's dither tokens.
enum class DitherMethod : uint32_t {
  None = 0,
  Ordered = 1,
  BlueNoise = 2,
  FloydSteinberg = 3,
  SierraLite = 4,
  Atkinson = 5
};
enum class PaletteMode : uint32_t { Global = 0, PerFrame = 1, Auto = 2 };
enum class Quantizer : uint32_t { MedianCut = 0, Wu = 1 };

inline constexpr uint64_t kDefaultMemoryBudget = 268'435'456;  // 256 MiB
inline constexpr char kDefaultTempDir[] = "/tmp";

struct Matte {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// The settings after the checks of zt_encoder_new: caps applied, the budget never 0.
struct Settings {
  uint64_t memory_budget = kDefaultMemoryBudget;
  uint32_t width = 0;
  uint32_t height = 0;
  DitherMethod dither = DitherMethod::None;
  PaletteMode palette_mode = PaletteMode::Global;
  Quantizer quantizer = Quantizer::MedianCut;
  uint16_t colors = 0;                 // 2 ... 256, transparent slot included
  std::optional<uint16_t> loop_count;  // absent: no loop extension (plays once)
  uint8_t dither_strength = 0;         // percent, 0 ... 100
  uint8_t lossy = 0;                   // 0 ... 200
  uint8_t temporal = 0;                // per-channel tolerance, 0 ... 255
  bool enhanced = false;
  bool optimize = false;
  Matte matte;
};

// Checks the caller's record in the order zt_encoder_new refuses, then applies defaults and caps.
// Returns ZT_OK or ZT_INVALID; on success *temp_dir views the caller's folder text (or "/tmp"),
// which the caller must copy before the call returns.
int32_t readSettings(const ZtEncodeSettings& in, Settings* out, std::string_view* temp_dir);

}  // namespace zt::encode
