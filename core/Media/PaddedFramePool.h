// PaddedFramePool: padded frames of one shape whose buffers are reused once nobody holds them.
#pragma once

#include <array>
#include <cstddef>

#include "Media/FFmpegPointers.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace zoetra {

// Frames laid out as paddedFrame() lays them out, whose buffers go back to the pool when the last
// reference to one is released, on whatever thread that happens, and come out again for the next
// frame of the same shape. A reader that makes a large frame per video frame would otherwise map
// fresh memory for each and fault it in page by page. A buffer is handed out again only once every
// reference to it is gone, so a frame someone still holds is never written.
//
// One thread asks for frames (not thread-safe); the pool may go before the frames it made, which
// keep their memory until released. It holds on to as many buffers as were out at once.
class PaddedFramePool {
 public:
  PaddedFramePool() = default;
  ~PaddedFramePool();
  PaddedFramePool(const PaddedFramePool&) = delete;
  PaddedFramePool& operator=(const PaddedFramePool&) = delete;

  // A writable frame of `format` at width × height; a new shape starts a new pool. Null when the
  // size is refused or memory runs out.
  FramePtr frame(AVPixelFormat format, int width, int height);

 private:
  void reset();

  AVBufferPool* pool_ = nullptr;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  int width_ = 0;
  int height_ = 0;
  // The layout av_frame_get_buffer gives this shape: every plane in one buffer.
  std::array<int, AV_NUM_DATA_POINTERS> linesize_{};
  std::array<std::ptrdiff_t, AV_NUM_DATA_POINTERS> offset_{};
  int planes_ = 0;
};

}  // namespace zoetra
