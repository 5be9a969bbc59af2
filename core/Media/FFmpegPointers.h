// Owning pointers for FFmpeg's objects, each released with the library's own free function.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace zoetra {

struct FFmpegFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// A demuxer opened with avformat_open_input.
struct FFmpegCloseInput {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// A muxer made with avformat_alloc_output_context2; its file is closed first when open, and an
// output of the caller's (a descriptor's, Media/DescriptorOutput.h) is freed.
struct FFmpegCloseOutput {
  void operator()(AVFormatContext* context) const {
    if (context->pb && (context->flags & AVFMT_FLAG_CUSTOM_IO)) {
      av_freep(&context->pb->buffer);
      avio_context_free(&context->pb);
    } else if (context->pb) {
      avio_closep(&context->pb);
    }
    avformat_free_context(context);
  }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, FFmpegFree>;
using FramePtr = std::unique_ptr<AVFrame, FFmpegFree>;
using PacketPtr = std::unique_ptr<AVPacket, FFmpegFree>;
using ScalerPtr = std::unique_ptr<SwsContext, FFmpegFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, FFmpegCloseInput>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, FFmpegCloseOutput>;

}  // namespace zoetra
