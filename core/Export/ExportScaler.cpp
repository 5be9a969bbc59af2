// ExportScaler: libswscale's Lanczos on BGRA, premultiplication restored afterwards.
#include "Export/ExportScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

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
  const uint8_t* sourcePlanes[4] = {source, nullptr, nullptr, nullptr};
  const int sourceStrides[4] = {int(sourceStride), 0, 0, 0};
  uint8_t* targetPlanes[4] = {target, nullptr, nullptr, nullptr};
  const int targetStrides[4] = {int(targetStride), 0, 0, 0};
  if (sws_scale(it->second, sourcePlanes, sourceStrides, 0, sourceHeight, targetPlanes, targetStrides) !=
      targetHeight)
    return false;
  // Lanczos rings past the edges of shapes: a colour byte may overshoot its alpha, which no
  // premultiplied pixel can hold.
  for (int y = 0; y < targetHeight; ++y) {
    uint8_t* row = target + y * targetStride;
    for (int x = 0; x < targetWidth; ++x) {
      uint8_t* p = row + 4 * x;
      p[0] = std::min(p[0], p[3]);
      p[1] = std::min(p[1], p[3]);
      p[2] = std::min(p[2], p[3]);
    }
  }
  return true;
}

}  // namespace zoetra
