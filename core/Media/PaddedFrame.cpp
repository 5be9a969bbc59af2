// PaddedFrame: frames from av_frame_get_buffer, row copies and images that share a frame's pixels.
#include "Media/PaddedFrame.h"

#include <cstring>

namespace zoetra {

FramePtr paddedFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame || !reusePaddedFrame(*frame, format, width, height)) return nullptr;
  return frame;
}

bool reusePaddedFrame(AVFrame& frame, AVPixelFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (frame.buf[0] && frame.format == format && frame.width == width && frame.height == height)
    return av_frame_make_writable(&frame) >= 0;
  av_frame_unref(&frame);
  frame.format = format;
  frame.width = width;
  frame.height = height;
  // Alignment 0: the library picks what its fastest code on this processor needs.
  return av_frame_get_buffer(&frame, 0) >= 0;
}

void copyRowsIn(AVFrame& frame, const uint8_t* rows, std::ptrdiff_t stride, size_t rowBytes, int height) {
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame.data[0] + std::ptrdiff_t(y) * frame.linesize[0];
    std::memcpy(row, rows + y * stride, rowBytes);
    if (rowBytes < 4) continue;
    for (size_t at = rowBytes; at + 4 <= size_t(frame.linesize[0]); at += 4)
      std::memcpy(row + at, row + rowBytes - 4, 4);
  }
}

QImage imageOverFrame(FramePtr frame, QImage::Format format) {
  if (!frame || !frame->data[0]) return {};
  AVFrame* held = frame.get();
  QImage image(
      held->data[0], held->width, held->height, held->linesize[0], format,
      [](void* owner) {
        auto* f = static_cast<AVFrame*>(owner);
        av_frame_free(&f);
      },
      held);
  if (image.isNull()) return {};  // the frame goes with `frame`
  frame.release();                // now the image's to free
  return image;
}

}  // namespace zoetra
