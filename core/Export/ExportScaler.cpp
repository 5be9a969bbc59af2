// ExportScaler: libswscale's Lanczos on BGRA, premultiplication restored afterwards.
#include "Export/ExportScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "Media/PaddedFrame.h"

namespace zoetra {

ExportScaler::~ExportScaler() {
  for (auto& [sizes, context] : contexts_) sws_freeContext(context);
}

bool ExportScaler::scale(const uint8_t* source, int sourceWidth, int sourceHeight,
                         std::ptrdiff_t sourceStride, uint8_t* target, int targetWidth, int targetHeight,
                         std::ptrdiff_t targetStride) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return false;
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
    for (int y = 0; y < sourceHeight; ++y)
      std::memcpy(target + y * targetStride, source + y * sourceStride, size_t(sourceWidth) * 4);
    return true;
  }
  const auto key = std::make_tuple(sourceWidth, sourceHeight, targetWidth, targetHeight);
  auto it = contexts_.find(key);
  if (it == contexts_.end()) {
    SwsContext* context =
        sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, targetWidth, targetHeight, AV_PIX_FMT_BGRA,
                       SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!context) return false;
    it = contexts_.emplace(key, context).first;
  }
  // The library gets frames of its own making on both sides: it reads and writes whole vectors past
  // the ends of rows, which our exact-size buffers do not have room for.
  if (!source_ || !target_ || !reusePaddedFrame(*source_, AV_PIX_FMT_BGRA, sourceWidth, sourceHeight) ||
      !reusePaddedFrame(*target_, AV_PIX_FMT_BGRA, targetWidth, targetHeight))
    return false;
  copyRowsIn(*source_, source, sourceStride, size_t(sourceWidth) * 4, sourceHeight);
  if (sws_scale(it->second, source_->data, source_->linesize, 0, sourceHeight, target_->data,
                target_->linesize) != targetHeight)
    return false;
  // Lanczos rings past the edges of shapes: a colour byte may overshoot its alpha, which no
  // premultiplied pixel can hold.
  for (int y = 0; y < targetHeight; ++y) {
    const uint8_t* from = target_->data[0] + std::ptrdiff_t(y) * target_->linesize[0];
    uint8_t* row = target + y * targetStride;
    for (int x = 0; x < targetWidth; ++x) {
      const uint8_t* p = from + 4 * x;
      uint8_t* q = row + 4 * x;
      q[0] = std::min(p[0], p[3]);
      q[1] = std::min(p[1], p[3]);
      q[2] = std::min(p[2], p[3]);
      q[3] = p[3];
    }
  }
  return true;
}

}  // namespace zoetra
