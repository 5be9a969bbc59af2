// VideoFrameConverter: decoded video frames to BGRA at the requested size, in one step.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace zoetra {

// The one conversion every frame reader uses. SDR frames go through libswscale with the source's
// own matrix and range; HDR (PQ, HLG) and BT.2020 frames through a libavfilter graph that
// linearises, converts the primaries to BT.709 and encodes BT.709. HDR reference white (203 cd/m²:
// 75% HLG, 58% PQ) becomes SDR white, and only the highlights above it are rolled off, so HDR
// footage comes out as its SDR grade looks. Scaling happens inside that conversion, so no
// full-size BGRA copy of a reduced frame is ever made. Frames stay in their stored orientation;
// callers turn them.
//
// One instance per reader thread (not thread-safe); it keeps its scaler or filter graph while the
// frames' size, format and colour tags stay the same and rebuilds it when they change.
class VideoFrameConverter {
 public:
  VideoFrameConverter();
  ~VideoFrameConverter();
  VideoFrameConverter(const VideoFrameConverter&) = delete;
  VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

  // `frame` converted to `size` (the frame's own size when empty) as Format_RGB32 (B, G, R, A
  // bytes in memory, opaque). A null image when the frame cannot be converted.
  QImage convert(const AVFrame* frame, QSize size = {});

  // True for frames that take the tone-mapping path.
  static bool needsToneMapping(const AVFrame* frame);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zoetra
