// openMovieThumbnailMaker: strip frames from a movie by seeking, decoding and one conversion.
#include <QTransform>
#include <cmath>

#include "Base/PlaybackGate.h"
#include "Media/FFmpegPointers.h"
#include "Media/MediaAsset.h"
#include "Media/MovieInfo.h"
#include "Media/MovieInput.h"
#include "Media/ThumbnailFrameMaker.h"
#include "Media/VideoFrameConverter.h"

namespace zoetra {

namespace {

constexpr double kToleranceSeconds = 0.5;

class MovieThumbnailMaker final : public ThumbnailFrameMaker {
 public:
  MovieThumbnailMaker(InputFormatPtr format, AVStream* stream, CodecContextPtr decoder, QSize maximum)
      : format_(std::move(format)), stream_(stream), decoder_(std::move(decoder)), maximum_(maximum) {
    const auto [a, b, c, d] = displayMatrix(stream_);
    // Rounded: containers store quarter turns with tiny fixed-point errors.
    turn_ = QTransform(std::round(a * 65536) / 65536, std::round(b * 65536) / 65536,
                       std::round(c * 65536) / 65536, std::round(d * 65536) / 65536, 0, 0);
    quarterTurn_ = MediaAsset::uprightRotation(a, b, c, d) % 180 == 90;
  }

  std::optional<QImage> frame(int, double seconds) override {
    const AVFrame* decoded = decodeNear(seconds);
    if (!decoded) return std::nullopt;
    QImage stored = converter_.convert(decoded, storedSize(decoded->width, decoded->height));
    if (stored.isNull()) return std::nullopt;
    return turn_.isIdentity() ? stored : stored.transformed(turn_, Qt::SmoothTransformation);
  }

  void yieldToPlayback(std::function<bool()> givenUp) override { givenUp_ = std::move(givenUp); }

 private:
  // The stored-orientation size whose upright picture fits the maximum (never enlarged).
  QSize storedSize(int width, int height) const {
    const double uprightW = quarterTurn_ ? height : width;
    const double uprightH = quarterTurn_ ? width : height;
    const double s = std::min({1.0, maximum_.width() / uprightW, maximum_.height() / uprightH});
    const int w = std::max(1, int(std::lround(width * s)));
    const int h = std::max(1, int(std::lround(height * s)));
    return {w, h};
  }

  // Seeks to the keyframe at or before `seconds` and decodes forward to the first frame no earlier
  // than half a second before it; that frame when it is also no later than half a second after.
  const AVFrame* decodeNear(double seconds) {
    const AVRational tb = stream_->time_base;
    const int64_t target = av_rescale_q(int64_t(std::llround(seconds * 1e6)), AVRational{1, 1'000'000}, tb);
    const int64_t tolerance = av_rescale_q(int64_t(kToleranceSeconds * 1e6), AVRational{1, 1'000'000}, tb);
    if (av_seek_frame(format_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD) < 0) return nullptr;
    avcodec_flush_buffers(decoder_.get());
    bool draining = false;
    for (;;) {
      // A frame decodes up to seconds of full-size movie from its key frame: one begun before a
      // preview started playing would take the preview's cores for as long.
      if (givenUp_ && !PlaybackGate::waitUntilIdle(givenUp_)) return nullptr;
      if (!draining) {
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read < 0) {
          draining = true;
          avcodec_send_packet(decoder_.get(), nullptr);
        } else if (packet_->stream_index != stream_->index) {
          av_packet_unref(packet_.get());
          continue;
        } else {
          const bool early = packet_->pts != AV_NOPTS_VALUE && packet_->pts < target - tolerance;
          decoder_->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
          const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
          av_packet_unref(packet_.get());
          if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: read on
        }
      }
      for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (got == AVERROR_EOF) return nullptr;
        if (got < 0) break;
        const int64_t pts = frame_->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE && pts < target - tolerance) continue;
        if (pts != AV_NOPTS_VALUE && pts > target + tolerance) return nullptr;
        return frame_.get();
      }
    }
  }

  InputFormatPtr format_;
  AVStream* stream_;
  CodecContextPtr decoder_;
  QSize maximum_;
  QTransform turn_;
  bool quarterTurn_ = false;
  PacketPtr packet_{av_packet_alloc()};
  FramePtr frame_{av_frame_alloc()};
  VideoFrameConverter converter_;
  std::function<bool()> givenUp_;
};

}  // namespace

std::unique_ptr<ThumbnailFrameMaker> openMovieThumbnailMaker(const QString& path, QSize maximum) {
  if (maximum.isEmpty()) return nullptr;
  InputFormatPtr format;
  try {
    format = openMovieInput(path);
  } catch (...) {
    return nullptr;  // an unreadable movie leaves the strip empty, without a message
  }
  AVStream* stream = pictureStream(format.get());
  if (!stream) return nullptr;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return nullptr;
  decoder->skip_loop_filter = AVDISCARD_ALL;  // thumbnails do not show the difference
  decoder->thread_count = 2;
  decoder->pkt_timebase = stream->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return std::make_unique<MovieThumbnailMaker>(std::move(format), stream, std::move(decoder), maximum);
}

}  // namespace zoetra
