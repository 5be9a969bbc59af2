// Fuzz target: the image metadata probe on arbitrary bytes (PNG/APNG chunks, GIF blocks, WebP,
// HEIC, JPEG and TIFF headers).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Media/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto probed = zoetra::ImageSource::probe(QByteArrayView(data, qsizetype(size)));
  if (!probed) return 0;
  // Every frame stands on bytes of its own, so the count can never outgrow the input: a larger one
  // means a header's claim was believed.
  if (probed->width <= 0 || probed->height <= 0 || probed->frameCount() < 1 ||
      size_t(probed->frameCount()) > size) {
    std::fprintf(stderr, "implausible probe: %d x %d, %d frames from %zu bytes\n", probed->width,
                 probed->height, probed->frameCount(), size);
    std::abort();
  }
  for (const auto& delay : probed->frameDelays) {
    if (delay && !(*delay >= 0)) std::abort();
  }
  return 0;
}
