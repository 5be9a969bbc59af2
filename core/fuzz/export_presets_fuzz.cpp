// Fuzz target: the presets file decoder on arbitrary bytes; whatever it accepts must encode and
// decode back to the same presets.
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "Export/ExportPreset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::vector<zoetra::ExportPreset> presets;
  try {
    presets = zoetra::ExportPresets::decode(bytes);
  } catch (const std::system_error&) {
    return 0;  // refused cleanly
  }
  if (zoetra::ExportPresets::decode(zoetra::ExportPresets::encode(presets)) != presets) std::abort();
  return 0;
}
