// PaddedFramePool: the layout of a padded frame, taken once per shape, over pooled buffers.
#include "Media/PaddedFramePool.h"

#include "Media/PaddedFrame.h"

namespace zoetra {

PaddedFramePool::~PaddedFramePool() { reset(); }

void PaddedFramePool::reset() {
  // Buffers still out keep the pool's memory until they come back.
  av_buffer_pool_uninit(&pool_);
  format_ = AV_PIX_FMT_NONE;
  width_ = height_ = planes_ = 0;
}

FramePtr PaddedFramePool::frame(AVPixelFormat format, int width, int height) {
  if (!pool_ || format != format_ || width != width_ || height != height_) {
    reset();
    // One frame made the usual way shows the layout; its buffer is the pool's size.
    const FramePtr probe = paddedFrame(format, width, height);
    if (!probe || !probe->buf[0] || probe->buf[1]) return nullptr;
    const uint8_t* base = probe->buf[0]->data;
    for (planes_ = 0; planes_ < AV_NUM_DATA_POINTERS && probe->data[planes_]; ++planes_) {
      linesize_[planes_] = probe->linesize[planes_];
      offset_[planes_] = probe->data[planes_] - base;
    }
    pool_ = av_buffer_pool_init(probe->buf[0]->size, av_buffer_alloc);
    if (!pool_) return nullptr;
    format_ = format;
    width_ = width;
    height_ = height;
  }
  FramePtr out(av_frame_alloc());
  if (!out) return nullptr;
  out->buf[0] = av_buffer_pool_get(pool_);
  if (!out->buf[0]) return nullptr;
  out->format = format;
  out->width = width;
  out->height = height;
  for (int i = 0; i < planes_; ++i) {
    out->linesize[i] = linesize_[i];
    out->data[i] = out->buf[0]->data + offset_[i];
  }
  out->extended_data = out->data;
  return out;
}

}  // namespace zoetra
