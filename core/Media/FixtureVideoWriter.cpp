// FixtureVideoWriter: painting, encoding through libavcodec/libavformat, and reading the code bar.
#include "Media/FixtureVideoWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "Media/FFmpegError.h"
#include "Media/FFmpegPointers.h"
#include "Media/FixtureVideoPainter.h"
#include "Media/PaddedFrame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zoetra::FixtureVideoWriter {

void paint(uint8_t* pixels, std::ptrdiff_t bytesPerRow, int index, const Spec& spec) {
  const int64_t w = spec.width;
  const int64_t h = spec.height;
  const int64_t i = index;
  const int64_t barHeight = h / 6;
  const int64_t boxWidth = w / 5;
  const int64_t boxHeight = h / 5;
  const int64_t boxLeft = (7 * i) % std::max<int64_t>(w - boxWidth, 1);
  const int64_t boxTop = h / 2;
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* p = pixels + y * bytesPerRow;
    for (int64_t x = 0; x < w; ++x, p += 4) {
      if (y < barHeight) {
        const int64_t column = (8 * x) / w;
        const uint8_t level = ((i >> (7 - column)) & 1) ? 255 : 0;
        p[0] = p[1] = p[2] = level;
      } else if (x >= boxLeft && x < boxLeft + boxWidth && y >= boxTop && y < boxTop + boxHeight) {
        p[0] = 30;
        p[1] = 200;
        p[2] = 245;
      } else {
        p[0] = static_cast<uint8_t>((255 * x) / w);
        p[1] = static_cast<uint8_t>((255 * y) / h);
        p[2] = static_cast<uint8_t>(((x + y + 3 * i) / 4) % 256);
      }
      p[3] = 255;
    }
  }
}

int decodeIndex(const uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerRow) {
  if (!pixels || width < 1 || height < 1) return 0;
  const std::ptrdiff_t y = height / 12;
  int value = 0;
  for (int k = 0; k < codeBits; ++k) {
    const std::ptrdiff_t x = (static_cast<int64_t>(k) * width + width / 2) / 8;
    const uint8_t green = pixels[y * bytesPerRow + 4 * x + 1];
    value = (value << 1) | (green >= 128 ? 1 : 0);
  }
  return value;
}

namespace {

[[noreturn]] void fail(std::errc code, const char* what) {
  throw std::system_error(std::make_error_code(code), what);
}

void validate(const Spec& spec) {
  if (spec.width <= 0 || spec.height <= 0) fail(std::errc::invalid_argument, "frame size must be positive");
  if (spec.width % 2 || spec.height % 2) fail(std::errc::invalid_argument, "frame size must be even");
  // fps is also the time scale, which the container keeps as a signed 32-bit value: an int
  // cannot pass it, so only the lower end needs a look.
  static_assert(sizeof(spec.fps) <= sizeof(int32_t));
  if (spec.fps < 1) fail(std::errc::invalid_argument, "frame rate must be 1 or more");
  if (spec.frames < 0) fail(std::errc::invalid_argument, "frame count must not be negative");
}

struct FormatCloser {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

// A file of our own beside the target, created exclusively so no other file is ever overwritten.
// Not the exporters' PartialFile: its one fixed name would let two processes writing the same
// fixture movie at once remove each other's half-written file.
// The movie goes there first and is renamed over the target once complete, so a crash or a failure
// mid-write never leaves a truncated movie where a finished one is expected.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      const std::string suffix = std::to_string(random()) + ".partial";
      path_ = target;
      path_.replace_filename("." + target.filename().string() + "." + suffix);
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        return;
      }
      if (errno != EEXIST || attempt == 16)
        throw std::system_error(errno, std::generic_category(), "cannot create the movie file");
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void moveTo(const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::rename(path_, target, error);
    if (error) throw std::system_error(error, "cannot replace the movie file");
    path_.clear();
  }

 private:
  std::filesystem::path path_;
};

const AVCodec* findEncoder(Codec codec) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec == Codec::hevc ? "libx265" : "libx264");
  if (!encoder) encoder = avcodec_find_encoder(codec == Codec::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  if (!encoder) throw std::system_error(ffmpegErrorCode(AVERROR_ENCODER_NOT_FOUND), "no encoder");
  return encoder;
}

void tagColours(AVCodecContext* encoder, const Spec& spec) {
  encoder->color_range = AVCOL_RANGE_MPEG;
  if (spec.hdrTagged) {
    encoder->color_primaries = AVCOL_PRI_BT2020;
    encoder->color_trc = AVCOL_TRC_ARIB_STD_B67;
    encoder->colorspace = AVCOL_SPC_BT2020_NCL;
  } else {
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->bit_rate = static_cast<int64_t>(spec.width) * spec.height * 12;
  }
}

CodecContextPtr openEncoder(const Spec& spec, const AVFormatContext* format) {
  const AVCodec* codec = findEncoder(spec.codec);
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) throw std::system_error(ffmpegErrorCode(AVERROR(ENOMEM)), "cannot make the encoder");
  encoder->width = spec.width;
  encoder->height = spec.height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1, spec.fps};
  encoder->framerate = AVRational{spec.fps, 1};
  tagColours(encoder.get(), spec);
  if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  // The HEVC library prints its settings at info level by default; only problems are worth a line.
  if (spec.codec == Codec::hevc) av_dict_set(&options, "x265-params", "log-level=warning", 0);
  const int opened = avcodec_open2(encoder.get(), codec, &options);
  av_dict_free(&options);
  throwIfFFmpegFailed(opened, "cannot open the encoder");
  return encoder;
}

AVStream* addStream(AVFormatContext* format, const AVCodecContext* encoder, const Spec& spec) {
  AVStream* stream = avformat_new_stream(format, nullptr);
  if (!stream) throw std::system_error(ffmpegErrorCode(AVERROR(ENOMEM)), "cannot add the video track");
  stream->time_base = encoder->time_base;
  throwIfFFmpegFailed(avcodec_parameters_from_context(stream->codecpar, encoder),
                      "cannot describe the track");
  if (spec.codec == Codec::hevc) stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  auto* matrix = reinterpret_cast<int32_t*>(
      av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
  if (!matrix) throw std::system_error(ffmpegErrorCode(AVERROR(ENOMEM)), "cannot record the rotation");
  av_display_rotation_set(matrix, spec.rotation);
  return stream;
}

// Converts the painted B, G, R, A picture to the encoder's 4:2:0 with the matrix the movie is tagged with.
ScalerPtr makeScaler(const Spec& spec) {
  ScalerPtr scaler(sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) throw std::system_error(ffmpegErrorCode(AVERROR(ENOMEM)), "cannot make the colour converter");
  const int* matrix = sws_getCoefficients(spec.hdrTagged ? SWS_CS_BT2020 : SWS_CS_ITU709);
  sws_setColorspaceDetails(scaler.get(), matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
  return scaler;
}

class Muxer {
 public:
  Muxer(AVFormatContext* format, AVCodecContext* encoder, AVStream* stream)
      : format_(format), encoder_(encoder), stream_(stream), packet_(av_packet_alloc()) {
    if (!packet_) throw std::system_error(ffmpegErrorCode(AVERROR(ENOMEM)), "cannot make a packet");
  }

  // Hands one frame (or nullptr to drain) to the encoder and writes every packet it gives back.
  void encode(const AVFrame* frame) {
    throwIfFFmpegFailed(avcodec_send_frame(encoder_, frame), "cannot encode a frame");
    for (;;) {
      const int received = avcodec_receive_packet(encoder_, packet_.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      throwIfFFmpegFailed(received, "cannot encode a frame");
      // Every frame lasts one tick of 1 / fps. The encoders leave the duration unset, and the muxer
      // then gives the last packet none: the movie's edit list ends a frame early and readers drop
      // the final frame whenever it is also the last packet.
      if (packet_->duration == 0) packet_->duration = 1;
      keepDecodeTimePlausible(*packet_);
      av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      throwIfFFmpegFailed(av_interleaved_write_frame(format_, packet_.get()), "cannot write a frame");
    }
  }

 private:
  // The HEVC library works out its decode delay from frames it has not been given when a movie is
  // shorter than that delay, and then hands out a decode time read from uninitialised memory. A
  // frame is never decoded after it is shown, nor more frames ahead than a picture buffer holds,
  // and decode times only rise: an encoder's time outside that is replaced by the next one that
  // fits. (When none fits the muxer refuses the packet and the write fails, rather than writing
  // wrong timing.)
  void keepDecodeTimePlausible(AVPacket& packet) {
    constexpr int64_t kDeepestReorder = 16;  // the largest H.264 and HEVC picture buffers
    const int64_t dts = packet.dts;
    const bool plausible = dts != AV_NOPTS_VALUE && dts <= packet.pts &&
                           dts >= packet.pts - kDeepestReorder &&
                           (lastDts_ == AV_NOPTS_VALUE || dts > lastDts_);
    if (!plausible) packet.dts = lastDts_ == AV_NOPTS_VALUE ? packet.pts : lastDts_ + 1;
    lastDts_ = packet.dts;
  }

  int64_t lastDts_ = AV_NOPTS_VALUE;
  AVFormatContext* format_;
  AVCodecContext* encoder_;
  AVStream* stream_;
  PacketPtr packet_;
};

void encodeFrames(const Spec& spec, Muxer& muxer, const std::stop_token& stop) {
  if (spec.frames == 0) return;
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::system_error(ffmpegErrorCode(AVERROR(ENOMEM)), "cannot make a frame");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = spec.width;
  frame->height = spec.height;
  throwIfFFmpegFailed(av_frame_get_buffer(frame.get(), 0), "cannot make a frame");
  const auto scaler = makeScaler(spec);
  // Painted straight into a padded frame: the converter reads whole vectors past the last row.
  const FramePtr picture = paddedFrame(AV_PIX_FMT_BGRA, spec.width, spec.height);
  if (!picture) throw std::system_error(ffmpegErrorCode(AVERROR(ENOMEM)), "cannot make a frame");
  std::memset(picture->buf[0]->data, 0, picture->buf[0]->size);  // the painter leaves row ends alone
  for (int i = 0; i < spec.frames; ++i) {
    if (stop.stop_requested()) fail(std::errc::operation_canceled, "movie writing cancelled");
    paint(picture->data[0], picture->linesize[0], i, spec);
    // The encoder may still hold the previous frame's planes; this gives us fresh ones when it does.
    throwIfFFmpegFailed(av_frame_make_writable(frame.get()), "cannot make a frame");
    if (sws_scale(scaler.get(), picture->data, picture->linesize, 0, spec.height, frame->data,
                  frame->linesize) <= 0)
      fail(std::errc::io_error, "cannot convert a frame");
    frame->pts = i;
    muxer.encode(frame.get());
  }
}

}  // namespace

void write(const Spec& spec, const std::filesystem::path& path, std::stop_token stop) {
  validate(spec);
  TemporaryFile temporary(path);

  AVFormatContext* rawFormat = nullptr;
  throwIfFFmpegFailed(avformat_alloc_output_context2(&rawFormat, nullptr, "mov", temporary.path().c_str()),
                      "cannot make the movie");
  std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
  const auto encoder = openEncoder(spec, format.get());
  AVStream* stream = addStream(format.get(), encoder.get(), spec);
  throwIfFFmpegFailed(avio_open(&format->pb, temporary.path().c_str(), AVIO_FLAG_WRITE),
                      "cannot open the movie file");
  throwIfFFmpegFailed(avformat_write_header(format.get(), nullptr), "cannot start the movie");

  Muxer muxer(format.get(), encoder.get(), stream);
  encodeFrames(spec, muxer, stop);
  muxer.encode(nullptr);
  throwIfFFmpegFailed(av_write_trailer(format.get()), "cannot finish the movie");
  // Closing flushes the last buffered bytes; a failure there is the only sign they never arrived.
  throwIfFFmpegFailed(avio_closep(&format->pb), "cannot finish the movie file");
  temporary.moveTo(path);
}

}  // namespace zoetra::FixtureVideoWriter
