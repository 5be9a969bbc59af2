// writeTestMovie: encode with libx264 or another encoder (or write raw PCM) and mux with libavformat.
#include "TestMovies.h"

#include <QFile>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Media/FFmpegPointers.h"
#include "Media/PaddedFrame.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace zoetra::testing {

namespace {

void check(int result, const char* step) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    throw std::runtime_error(std::string(step) + ": " + text);
  }
}

struct OutputCloser {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

CodecContextPtr openVideoEncoder(const TestMovie& m, const AVFormatContext* format) {
  const AVCodec* codec = avcodec_find_encoder_by_name(m.codec);
  if (!codec) throw std::runtime_error(std::string("no encoder ") + m.codec);
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = m.width;
  encoder->height = m.height;
  encoder->pix_fmt = m.tenBit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
  encoder->time_base = m.timeBase;
  encoder->color_primaries = m.primaries;
  encoder->color_trc = m.transfer;
  encoder->colorspace = m.colorSpace;
  encoder->color_range = AVCOL_RANGE_MPEG;
  encoder->max_b_frames = m.bFrames;
  if (m.keyframeInterval > 0) {
    encoder->gop_size = m.keyframeInterval;
    encoder->keyint_min = m.keyframeInterval;
  }
  if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  const std::string name = m.codec;
  if (name == "libx264" || name == "libx265") av_dict_set(&options, "preset", "ultrafast", 0);
  if (name == "libx264") av_dict_set(&options, "x264-params", "log=-1", 0);
  // Lossless, so a test of what a reader makes of the pixels is not one of the encoder's losses.
  if (name == "libx265") av_dict_set(&options, "x265-params", "log-level=error:lossless=1", 0);
  const int opened = avcodec_open2(encoder.get(), codec, &options);
  av_dict_free(&options);
  check(opened, "open libx264");
  return encoder;
}

void writeVideo(const TestMovie& m, AVFormatContext* format, AVCodecContext* encoder, AVStream* stream) {
  FramePtr frame(av_frame_alloc());
  frame->format = encoder->pix_fmt;
  frame->width = m.width;
  frame->height = m.height;
  check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
  ScalerPtr scaler(sws_getContext(m.width, m.height, AV_PIX_FMT_BGRA, m.width, m.height, encoder->pix_fmt,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr));
  const int* coefficients =
      sws_getCoefficients(m.colorSpace == AVCOL_SPC_BT2020_NCL ? SWS_CS_BT2020 : SWS_CS_ITU709);
  sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  const FramePtr picture = paddedFrame(AV_PIX_FMT_BGRA, m.width, m.height);
  if (!picture) throw std::runtime_error("picture frame");
  std::memset(picture->buf[0]->data, 0, picture->buf[0]->size);  // painters leave row ends alone
  PacketPtr packet(av_packet_alloc());
  const int64_t lastPts = int64_t(m.frames - 1) * m.frameTicks;
  auto drain = [&] {
    for (;;) {
      const int got = avcodec_receive_packet(encoder, packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "encode");
      packet->duration = packet->pts == lastPts && m.lastFrameTicks ? *m.lastFrameTicks : m.frameTicks;
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(format, packet.get()), "write packet");
    }
  };
  for (int i = 0; i < m.frames; ++i) {
    if (m.paint) {
      m.paint(i, picture->data[0], picture->linesize[0]);
    } else {
      for (int y = 0; y < m.height; ++y) {
        uint8_t* row = picture->data[0] + y * picture->linesize[0];
        for (int x = 0; x < m.width; ++x) std::memcpy(row + 4 * x, "\x80\x80\x80\xff", 4);
      }
    }
    check(av_frame_make_writable(frame.get()), "writable frame");
    sws_scale(scaler.get(), picture->data, picture->linesize, 0, m.height, frame->data, frame->linesize);
    frame->pts = int64_t(i) * m.frameTicks;
    check(avcodec_send_frame(encoder, frame.get()), "send frame");
    drain();
  }
  check(avcodec_send_frame(encoder, nullptr), "flush");
  drain();
}

AVStream* addAudio(AVFormatContext* format) {
  AVStream* stream = avformat_new_stream(format, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  stream->codecpar->sample_rate = 8000;
  stream->codecpar->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  stream->codecpar->bits_per_coded_sample = 16;
  stream->codecpar->block_align = 2;
  stream->time_base = AVRational{1, 8000};
  return stream;
}

void writeAudio(AVFormatContext* format, AVStream* stream) {
  PacketPtr packet(av_packet_alloc());
  for (int i = 0; i < 8; ++i) {
    check(av_new_packet(packet.get(), 2000), "audio packet");
    std::memset(packet->data, 0, 2000);
    packet->pts = packet->dts = av_rescale_q(int64_t(i) * 1000, AVRational{1, 8000}, stream->time_base);
    packet->duration = av_rescale_q(1000, AVRational{1, 8000}, stream->time_base);
    packet->stream_index = stream->index;
    check(av_interleaved_write_frame(format, packet.get()), "write audio");
  }
}

}  // namespace

void writeTestMovie(const QString& path, const TestMovie& m) {
  av_log_set_level(AV_LOG_ERROR);  // the encoder's settings banner is noise in test output
  const QByteArray native = QFile::encodeName(path);
  AVFormatContext* raw = nullptr;
  check(avformat_alloc_output_context2(&raw, nullptr, m.container, native.constData()), "output");
  std::unique_ptr<AVFormatContext, OutputCloser> format(raw);

  CodecContextPtr encoder;
  AVStream* video = nullptr;
  if (m.video) {
    encoder = openVideoEncoder(m, format.get());
    video = avformat_new_stream(format.get(), nullptr);
    video->time_base = m.timeBase;
    check(avcodec_parameters_from_context(video->codecpar, encoder.get()), "video parameters");
    if (m.matrix) {
      auto* matrix = reinterpret_cast<int32_t*>(
          av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      const auto [a, b, c, d] = *m.matrix;
      const int32_t values[9] = {int32_t(a * 65536),
                                 int32_t(b * 65536),
                                 0,
                                 int32_t(c * 65536),
                                 int32_t(d * 65536),
                                 0,
                                 0,
                                 0,
                                 1 << 30};
      std::memcpy(matrix, values, sizeof values);
    }
  }
  AVStream* audio = m.audio ? addAudio(format.get()) : nullptr;
  check(avio_open(&format->pb, native.constData(), AVIO_FLAG_WRITE), "open file");
  AVDictionary* muxerOptions = nullptr;
  if (m.movflags) av_dict_set(&muxerOptions, "movflags", m.movflags, 0);
  const int header = avformat_write_header(format.get(), &muxerOptions);
  av_dict_free(&muxerOptions);
  check(header, "header");
  if (audio) writeAudio(format.get(), audio);
  if (video) writeVideo(m, format.get(), encoder.get(), video);
  check(av_write_trailer(format.get()), "trailer");
}

}  // namespace zoetra::testing
