// Fuzz target: the sticker library's index decoder on arbitrary bytes; whatever it accepts must
// encode and decode back to the same index.
#include <cstdint>
#include <cstdlib>

#include "Media/StickerImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<zoetra::StickerHashes> index = zoetra::stickers::decodeIndex(bytes);
  if (!index) return 0;
  if (zoetra::stickers::decodeIndex(zoetra::stickers::encodeIndex(*index)) != index) std::abort();
  return 0;
}
