// VideoStreamDecoder: demuxing, decoding and converting one movie's video frames.
#include "Media/VideoStreamDecoder.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImage>
#include <algorithm>
#include <limits>
#include <utility>

#include "Engine/EngineError.h"
#include "Media/FFmpegError.h"
#include "Media/MovieInput.h"
#include "Media/PixelBuffer.h"
#include "Media/VideoFrameConverter.h"

namespace zoetra {

namespace {

constexpr AVRational kFlicks{1, static_cast<int>(Flicks::perSecond)};

// How far before a target the first retry of a seek that landed past it starts; each further one
// doubles it.
constexpr int64_t kSeekBackoff = Flicks::perSecond / 2;

// Errors one after another without a frame in between, after which a stream that skips damage
// gives up: a decoder that keeps refusing would otherwise be fed to the end of a long file for
// every request.
constexpr int kMaxDamageInARow = 64;

std::string errorText(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(averror, text, sizeof text) < 0 || text[0] == '\0') return "start failed";
  return text;
}

AVStream* firstVideoStream(AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (isPicture(format->streams[i])) return format->streams[i];
  }
  return nullptr;
}

}  // namespace

VideoStreamDecoder::VideoStreamDecoder(const QString& path, OnDamage onDamage) : onDamage_(onDamage) {
  if (!packet_) throw std::bad_alloc();
  AVFormatContext* raw = nullptr;
  const QByteArray native = QFile::encodeName(path);
  throwIfFFmpegFailed(avformat_open_input(&raw, native.constData(), nullptr, nullptr), "opening the movie");
  format_.reset(raw);
  throwIfFFmpegFailed(avformat_find_stream_info(raw, nullptr), "reading the movie's streams");

  stream_ = firstVideoStream(raw);
  if (!stream_) throw Unusable("no video track");
  // Every other stream is discarded by the demuxer, so audio is never even read into packets.
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    if (raw->streams[i] != stream_) raw->streams[i]->discard = AVDISCARD_ALL;
  }
  startTime_ = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;

  const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
  if (!codec) throw Unusable(errorText(AVERROR_DECODER_NOT_FOUND));
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_) throw std::bad_alloc();
  if (const int copied = avcodec_parameters_to_context(decoder_.get(), stream_->codecpar); copied < 0)
    throw Unusable(errorText(copied));
  decoder_->pkt_timebase = stream_->time_base;
  decoder_->thread_count = 0;  // automatic
  if (const int opened = avcodec_open2(decoder_.get(), codec, nullptr); opened < 0)
    throw Unusable(errorText(opened));
}

VideoStreamDecoder::~VideoStreamDecoder() = default;

int64_t VideoStreamDecoder::streamTime(int64_t time) const {
  const int64_t offset =
      av_rescale_q_rnd(std::max<int64_t>(time, 0), kFlicks, stream_->time_base, AV_ROUND_DOWN);
  int64_t target = 0;
  if (__builtin_add_overflow(startTime_, offset, &target)) target = INT64_MAX;
  return target;
}

std::optional<int64_t> VideoStreamDecoder::keyFrameAtOrBefore(int64_t time) const {
  const int index = av_index_search_timestamp(stream_, streamTime(time), AVSEEK_FLAG_BACKWARD);
  const AVIndexEntry* entry = index < 0 ? nullptr : avformat_index_get_entry(stream_, index);
  int64_t fromStart = 0;
  if (!entry || __builtin_sub_overflow(entry->timestamp, startTime_, &fromStart)) return std::nullopt;
  return av_rescale_q_rnd(fromStart, stream_->time_base, kFlicks, AV_ROUND_NEAR_INF);
}

void VideoStreamDecoder::seek(int64_t time) {
  // A container without an index of its key frames (an MPEG program stream) is searched by the times
  // of its packets, and the search may land past the key frame the target needs, even at the very
  // start: the decoder then skips to the next key frame, later than the target or past the end, and
  // nothing would be on screen at the target. Such a landing is tried again from further back, as
  // far as the start.
  int64_t back = 0;
  for (int attempt = 0;; ++attempt) {
    const bool fromTop = attempt > 0 && time - back <= 0;
    seekDemuxer(fromTop ? 0 : time - back, fromTop);
    if ((takeFirstFrame() && *heldTime_ <= std::max<int64_t>(time, 0)) || fromTop) return;
    back = back ? back * 2 : kSeekBackoff;
  }
}

void VideoStreamDecoder::seekDemuxer(int64_t time, bool fromTop) {
  int sought = -1;
  // The file's first byte is where a fresh demuxer starts: every frame from the first comes out.
  if (fromTop) sought = av_seek_frame(format_.get(), -1, 0, AVSEEK_FLAG_BYTE);
  if (sought < 0)
    sought = av_seek_frame(format_.get(), stream_->index, streamTime(time), AVSEEK_FLAG_BACKWARD);
  if (sought < 0) throw Unusable(errorText(sought));
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
  ended_ = false;
  droppable_.clear();
  handedOut_.reset();
  heldTime_.reset();
  av_frame_unref(held_.get());
}

bool VideoStreamDecoder::takeFirstFrame() {
  // Every frame is decoded: a frame dropped here would come out as a time without a picture.
  SkipHook hook = std::exchange(skipHook_, nullptr);
  FramePtr first(av_frame_alloc());
  if (!first) throw std::bad_alloc();
  int64_t time = 0;
  const bool got = nextFrame(first.get(), time);
  skipHook_ = std::move(hook);
  if (!got) return false;
  av_frame_move_ref(held_.get(), first.get());
  heldTime_ = time;
  return true;
}

int64_t VideoStreamDecoder::flicksOf(int64_t timestamp, int64_t fallback) const {
  int64_t fromStart = 0;
  if (timestamp == AV_NOPTS_VALUE || __builtin_sub_overflow(timestamp, startTime_, &fromStart))
    return fallback;
  return av_rescale_q_rnd(fromStart, stream_->time_base, kFlicks, AV_ROUND_NEAR_INF);
}

int64_t VideoStreamDecoder::timeOf(const AVFrame* frame, int64_t fallback) const {
  return flicksOf(frame->best_effort_timestamp, fallback);
}

void VideoStreamDecoder::offerSkip() {
  if (!skipHook_) return;
  bool skip = false;
  const int64_t pts = packet_->pts;
  int64_t end = 0;
  // Without a time or a length nobody can tell whether the frame is wanted: it is decoded.
  if (pts != AV_NOPTS_VALUE && packet_->duration > 0 &&
      !__builtin_add_overflow(pts, packet_->duration, &end)) {
    const int64_t start = flicksOf(pts, -1);
    skip = (!handedOut_ || start > *handedOut_) && skipHook_(start, flicksOf(end, start));
    if (skip) droppable_.insert(start);
  }
  // Read per packet, frame threads included: the packet decodes with the setting it was sent with.
  decoder_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

bool VideoStreamDecoder::takeDropped(int64_t before, AVFrame* frame, int64_t& time) {
  if (droppable_.empty() || *droppable_.begin() >= before) return false;
  time = *droppable_.begin();
  droppable_.erase(droppable_.begin());
  av_frame_unref(frame);
  return true;
}

bool VideoStreamDecoder::readPacket() {
  for (;;) {
    if (av_read_frame(format_.get(), packet_.get()) < 0) return false;
    if (packet_->stream_index == stream_->index) return true;
    av_packet_unref(packet_.get());
  }
}

bool VideoStreamDecoder::next(AVFrame* frame, int64_t& time) {
  if (!nextFrame(frame, time)) return false;
  handedOut_ = time;
  return true;
}

bool VideoStreamDecoder::nextFrame(AVFrame* frame, int64_t& time) {
  int damage = 0;
  // A failure under OnDamage::end, or too many in a row under skip, ends the stream.
  auto damaged = [&] {
    if (onDamage_ == OnDamage::end || ++damage >= kMaxDamageInARow) ended_ = true;
    return ended_;
  };
  if (heldTime_) {
    if (takeDropped(*heldTime_, frame, time)) return true;
    av_frame_unref(frame);
    av_frame_move_ref(frame, held_.get());
    time = *std::exchange(heldTime_, std::nullopt);
    return true;
  }
  while (!ended_) {
    const int got = avcodec_receive_frame(decoder_.get(), frame);
    if (got >= 0) {
      time = timeOf(frame, lastTime_);
      lastTime_ = time;
      droppable_.erase(time);  // it came out: other frames refer to it
      if (!droppable_.empty() && *droppable_.begin() < time) {
        av_frame_move_ref(held_.get(), frame);
        heldTime_ = time;
        return takeDropped(*heldTime_, frame, time);
      }
      return true;
    }
    if (got == AVERROR_EOF) {
      ended_ = true;
      break;
    }
    if (got != AVERROR(EAGAIN)) {
      if (damaged()) break;
      if (draining_) continue;
    } else if (draining_) {
      ended_ = true;  // a drained decoder that wants more input has nothing left
      break;
    }
    // A read error (a truncated file, a damaged index) ends the input, but the frames the decoder
    // already holds are good: drain them.
    if (!readPacket()) {
      draining_ = true;
      avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    offerSkip();
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0 && sent != AVERROR(EAGAIN) && damaged()) break;
  }
  // Frames dropped after the last one decoded still start where it ends.
  return takeDropped(std::numeric_limits<int64_t>::max(), frame, time);
}

bool canConvert(const AVCodecParameters* parameters, const VideoPixelSettings& settings) {
  const VideoPixelSettings plain = VideoPixelSettings::bgra();
  if (settings.pixelFormat != plain.pixelFormat || settings.primaries != plain.primaries ||
      settings.transfer != plain.transfer || settings.matrix != plain.matrix || settings.range != plain.range)
    return false;
  if (settings.width.has_value() != settings.height.has_value()) return false;
  auto fits = [](int side) { return side > 0 && side <= Texture::maxSide; };
  if (settings.width) {
    if (!fits(*settings.width) || !fits(*settings.height) || *settings.width % 2 || *settings.height % 2)
      return false;
  } else if (parameters->width > Texture::maxSide || parameters->height > Texture::maxSide) {
    return false;
  }
  return parameters->format < 0 || sws_isSupportedInput(AVPixelFormat(parameters->format));
}

std::shared_ptr<PixelBuffer> convertFrame(VideoFrameConverter& converter, const AVFrame* frame,
                                          const VideoPixelSettings& settings) {
  const QSize size = settings.width && settings.height ? QSize(*settings.width, *settings.height) : QSize();
  QImage image = converter.convert(frame, size);
  if (image.isNull() || image.width() > Texture::maxSide || image.height() > Texture::maxSide) return nullptr;
  auto owner = std::make_shared<QImage>(std::move(image));
  uint8_t* bytes = owner->bits();
  return PixelBuffer::wrap(owner->width(), owner->height(), owner->bytesPerLine(), owner, bytes);
}

}  // namespace zoetra
