// Fuzz target: the image metadata probe and the frame decoder on arbitrary bytes (PNG/APNG chunks,
// GIF blocks, WebP, HEIC, JPEG and TIFF).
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
  // A picture as large as the readers allow (a frame of 9984 x 11264 in 32 bytes, say) is real,
  // but clearing its canvas alone takes seconds under the sanitizers and would pass the run's
  // per-input timeout; the decoders' logic is the same on smaller canvases.
  if (int64_t(probed->width) * probed->height > int64_t(4096) * 4096) return 0;
  // Every frame before the last is composed on a whole canvas, which the reader copies out for each,
  // so a decode costs canvas times frames: a 4096 x 4096 screen over 169 frames of two pixels, 4 KB
  // of GIF, took 79 s under the sanitizers. Four such canvases are the budget.
  if (int64_t(probed->width) * probed->height * probed->frameCount() > int64_t(4096) * 4096 * 4) return 0;
  // The last frame composes every frame before it; its size is the probe's.
  const auto frame =
      zoetra::ImageSource::decodeFrame(QByteArrayView(data, qsizetype(size)), probed->frameCount());
  if (frame && (frame->width() != probed->width || frame->height() != probed->height ||
                frame->format() != QImage::Format_ARGB32_Premultiplied)) {
    std::fprintf(stderr, "frame of %d x %d from a %d x %d image\n", frame->width(), frame->height(),
                 probed->width, probed->height);
    std::abort();
  }
  return 0;
}
