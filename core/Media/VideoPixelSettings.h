// VideoPixelSettings: the one set of output settings every reader of video frames asks for.
#pragma once

#include <optional>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "Media/ExportSourceInfo.h"

namespace zoetra {

// Frames come out as 8-bit BGRA in Rec. 709 (primaries, transfer and matrix), full range; HDR
// sources are tone-mapped into it. A source drawn much smaller than its own size is converted
// straight to a reduced size, given in the stored (not upright) orientation. Plain value.
struct VideoPixelSettings {
  AVPixelFormat pixelFormat = AV_PIX_FMT_BGRA;
  AVColorPrimaries primaries = AVCOL_PRI_BT709;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
  AVColorSpace matrix = AVCOL_SPC_BT709;
  AVColorRange range = AVCOL_RANGE_JPEG;
  // Both present or both absent; even, at least 2.
  std::optional<int> width;
  std::optional<int> height;

  // Full-size settings.
  static VideoPixelSettings bgra();
  // Settings for frames of `source` drawn at need.width x need.height pixels: a reduced size when
  // that is below three quarters of the source's upright size, else full size (also for a source
  // without a size).
  static VideoPixelSettings bgra(const ExportSourceInfo& source, double needWidth, double needHeight);

  friend bool operator==(const VideoPixelSettings&, const VideoPixelSettings&) = default;
};

}  // namespace zoetra
