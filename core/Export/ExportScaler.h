// ExportScaler: high-quality resizing of premultiplied BGRA frames for the exporters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>

#include "Media/FFmpegPointers.h"

namespace zoetra {

// Lanczos with accurate rounding (libswscale), one context kept per pair of sizes. Not thread-safe:
// one per export, used by its one thread.
class ExportScaler {
 public:
  ExportScaler() = default;
  ~ExportScaler();
  ExportScaler(const ExportScaler&) = delete;
  ExportScaler& operator=(const ExportScaler&) = delete;

  // Resizes `source` (sourceWidth × sourceHeight, rows sourceStride apart) into `target`. Equal sizes
  // copy rows. Returns false when the sizes cannot be scaled (a side not positive, or the library
  // refuses); `target` is then untouched.
  bool scale(const uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
             uint8_t* target, int targetWidth, int targetHeight, std::ptrdiff_t targetStride);

 private:
  std::map<std::tuple<int, int, int, int>, SwsContext*> contexts_;
  // The padded frames the library works between, kept from frame to frame.
  FramePtr source_{av_frame_alloc()};
  FramePtr target_{av_frame_alloc()};
};

}  // namespace zoetra
