// MovieWriter: the encoder settings of exports and recordings, each frame converted to BT.709 4:2:0.
#include "Export/MovieWriter.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <sys/file.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "Export/YUVFromBGRA.h"
#include "Media/FFmpegError.h"

namespace zoetra {

namespace {

[[noreturn]] void outOfMemory() {
  throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
}

const AVCodec& encoderNamed(const char* name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) throw MovieWriter::CodecMissing{};
  return *codec;
}

void configure(AVCodecContext& encoder, const MovieWriter::Params& params) {
  encoder.width = params.size.width();
  encoder.height = params.size.height();
  encoder.pix_fmt = AV_PIX_FMT_YUV420P;
  encoder.framerate = av_d2q(params.fps, 100000);
  encoder.colorspace = AVCOL_SPC_BT709;
  encoder.color_primaries = AVCOL_PRI_BT709;
  encoder.color_trc = AVCOL_TRC_BT709;
  encoder.color_range = AVCOL_RANGE_MPEG;
  // Without reordering each sample's duration in the file is its own: with B-frames the container's
  // durations follow decode order and the movie would end early.
  encoder.max_b_frames = 0;
  if (params.recording) {
    encoder.gop_size = std::max(1, static_cast<int>(std::lround(2 * params.fps)));
    av_opt_set(encoder.priv_data, "preset", "veryfast", 0);
    av_opt_set(encoder.priv_data, "crf", "20", 0);
  } else {
    encoder.bit_rate = std::max<int64_t>(int64_t(params.size.width()) * params.size.height() * 8, 1'000'000);
    // At this bit rate the default preset spends most of an export in trellis quantisation, and a
    // full-size movie takes several times its own length on two cores; the faster preset keeps the
    // export near real time at the same bit rate, as a hardware encoder would. Its search of 8x8
    // inter partitions costs about a quarter of the encode and gains under 1 dB where the
    // pictures already sit near 59 dB PSNR, so it is left out.
    if (std::string(params.codec) == "libx264") {
      av_opt_set(encoder.priv_data, "preset", "veryfast", 0);
      av_opt_set(encoder.priv_data, "x264-params", "partitions=i4x4,i8x8", 0);
    }
  }
  if (std::string(params.codec) == "libx265")
    av_opt_set(encoder.priv_data, "x265-params", "log-level=error:bframes=0", 0);
}

}  // namespace

MovieWriter::MovieWriter(const Params& params)
    : file_(params.path, params.partialSuffix),
      encoded_(
          params.muxer, encoderNamed(params.codec), file_,
          [&](AVCodecContext& encoder) { configure(encoder, params); }, params.timeBase) {
  // The QuickTime muxer's default tag is "hev1", which many players refuse.
  if (std::string(params.codec) == "libx265")
    encoded_.stream().codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  AVDictionary* options = nullptr;
  av_dict_set(&options, "video_track_timescale", std::to_string(params.timeBase.den).c_str(), 0);
  if (params.recording) {
    // A recording is written in fragments of a second with no index to come at the end, so that
    // a process that dies mid-recording leaves a movie that plays up to its last fragment; the lock
    // tells the next launch whether the writer still lives.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set(&options, "frag_duration", "1000000", 0);
    // Each fragment reaches the file as it is written, not when the output's buffer fills.
    av_dict_set(&options, "flush_packets", "1", 0);
    ::flock(file_.descriptor(), LOCK_EX | LOCK_NB);
  }
  encoded_.start(options);
  const int width = params.size.width();
  const int height = params.size.height();
  frame_.reset(av_frame_alloc());
  if (!frame_) outOfMemory();
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = width;
  frame_->height = height;
  frame_->colorspace = AVCOL_SPC_BT709;
  frame_->color_range = AVCOL_RANGE_MPEG;
  // Padded and aligned planes, as the encoders expect.
  throwIfFFmpegFailed(av_frame_get_buffer(frame_.get(), 0), "making a frame");
}

MovieWriter::~MovieWriter() = default;

void MovieWriter::append(const uint8_t* bgra, std::ptrdiff_t stride, int64_t pts, int64_t duration) {
  // The encoder may still hold the last frame's planes; this copies them away first if so.
  throwIfFFmpegFailed(av_frame_make_writable(frame_.get()), "making a frame");
  bgraToYuv420(bgra, stride, frame_->width, frame_->height, frame_->data, frame_->linesize);
  frame_->pts = pts;
  durations_[pts] = duration;
  encoded_.send(*frame_, [this](AVPacket& packet) { stampDuration(packet); });
}

void MovieWriter::appendAgain(int64_t pts, int64_t duration) {
  if (frame_->pts == AV_NOPTS_VALUE) throw std::logic_error("no frame to append again");
  frame_->pts = pts;
  durations_[pts] = duration;
  encoded_.send(*frame_, [this](AVPacket& packet) { stampDuration(packet); });
}

void MovieWriter::finish() {
  encoded_.finish([this](AVPacket& packet) { stampDuration(packet); });
  file_.commit();
}

void MovieWriter::stampDuration(AVPacket& packet) {
  const auto found = durations_.find(packet.pts);
  if (found == durations_.end()) {
    packet.duration = 0;
    return;
  }
  packet.duration = found->second;
  // Packets leave in presentation order: earlier entries are done with.
  durations_.erase(durations_.begin(), found);
}

}  // namespace zoetra
