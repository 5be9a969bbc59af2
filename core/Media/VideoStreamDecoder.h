// VideoStreamDecoder: the first video stream of a movie file, demuxed and decoded in presentation order.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "Base/PlatformError.h"
#include "Media/FFmpegPointers.h"
#include "Media/VideoPixelSettings.h"

namespace zoetra {

class PixelBuffer;
class VideoFrameConverter;

// The demuxer and decoder under every reader of movie frames: the export reader and the preview's
// player. Times are flicks from the stream's own start time, rounded to the nearest flick (halves
// away from zero), so the same source time names the same frame in every reader.
//
// Not thread-safe: one thread drives an instance at a time. The decoder uses FFmpeg's automatic
// thread count.
class VideoStreamDecoder {
 public:
  // The file opened but cannot be decoded here: no video stream, no decoder, a failed seek.
  // `what()` is av_strerror's text, or a short sentence of ours.
  class Unusable : public std::runtime_error, public ReportableError {
   public:
    using std::runtime_error::runtime_error;
    QString userText() const override { return QString::fromUtf8(what()); }
    PlatformError platformError() const override {
      return {QStringLiteral("VideoStreamDecoder.Unusable"), 0};
    }
  };

  // What a damaged packet or a frame the decoder refuses does to the stream.
  enum class OnDamage {
    end,   // the stream ends there, as at the end of the file
    skip,  // the packet is dropped and decoding goes on
  };

  // Opens `path` and the decoder of its first video stream that is not an attached picture.
  // Throws std::system_error in the "ffmpeg" category when libavformat cannot open or probe the
  // file, Unusable ("no video track", or the decoder's failure) otherwise.
  VideoStreamDecoder(const QString& path, OnDamage onDamage);
  ~VideoStreamDecoder();
  VideoStreamDecoder(const VideoStreamDecoder&) = delete;
  VideoStreamDecoder& operator=(const VideoStreamDecoder&) = delete;

  const AVStream* stream() const { return stream_; }
  const AVCodecParameters* parameters() const { return stream_->codecpar; }

  // Moves to the key frame at or before `time` (clamped at the stream's start) and drops what the
  // decoder holds; the next frames decode from there, the first of them at or before `time` unless
  // the stream has none there. Decodes that first frame already. Throws Unusable when the demuxer
  // refuses.
  void seek(int64_t time);

  // The next frame into `frame` (replacing what it held) and its time. A frame dropped at the
  // skip hook's word comes out in its place all the same, as its time with `frame` left empty (no
  // buffers), so a reader still knows where the frame before it ends. False at the end of the
  // stream, after a read error once the decoder is drained, or after damage under OnDamage::end; it
  // stays false until the next seek.
  bool next(AVFrame* frame, int64_t& time);

  // Asked before each packet is sent, with the start and end (flicks) its frame has in the
  // container: true lets the decoder drop that frame undecoded when no other frame refers to it
  // (which frames those are only the decoder knows). Without a hook, the default, every frame is
  // decoded. Called on the thread that drives the decoder, from next().
  using SkipHook = std::function<bool(int64_t start, int64_t end)>;
  void setSkipHook(SkipHook hook) { skipHook_ = std::move(hook); }

  // A frame's best-effort time in flicks; `fallback` when it has none.
  int64_t timeOf(const AVFrame* frame, int64_t fallback) const;

  // The time of the key frame a seek to `time` would start from, as the demuxer's index knows it;
  // nothing when the container keeps no index.
  std::optional<int64_t> keyFrameAtOrBefore(int64_t time) const;

 private:
  // One demuxer seek: to the key frame the demuxer finds at or before `time`, or with `fromTop` to
  // the file's first byte where the container allows it.
  void seekDemuxer(int64_t time, bool fromTop);
  // Decodes the first frame after a seek into held_, every frame decoded; false when there is none.
  bool takeFirstFrame();
  bool readPacket();
  bool nextFrame(AVFrame* frame, int64_t& time);
  // Lets the decoder drop the packet read last when the skip hook allows it.
  void offerSkip();
  // The earliest frame the decoder dropped that starts before `before`, into `frame` and `time`.
  bool takeDropped(int64_t before, AVFrame* frame, int64_t& time);
  // A timestamp of the stream in flicks from its start; `fallback` when it has none.
  int64_t flicksOf(int64_t timestamp, int64_t fallback) const;
  // `time` in flicks from the start as a timestamp of the stream, clamped at its start.
  int64_t streamTime(int64_t time) const;

  InputFormatPtr format_;
  AVStream* stream_ = nullptr;
  CodecContextPtr decoder_;
  OnDamage onDamage_;
  PacketPtr packet_{av_packet_alloc()};
  int64_t startTime_ = 0;  // the stream's start, in its time base
  bool draining_ = false;
  bool ended_ = false;
  int64_t lastTime_ = 0;
  SkipHook skipHook_;
  // The start of every frame sent droppable that has not come out yet: once a later frame comes
  // out, such a frame was dropped (frames come out in presentation order).
  std::set<int64_t> droppable_;
  std::optional<int64_t> handedOut_;  // the time next() gave last since the last seek
  // A decoded frame held back while the dropped frames before it come out.
  FramePtr held_{av_frame_alloc()};
  std::optional<int64_t> heldTime_;
};

// Whether frames of `parameters` can be converted to `settings`: BGRA, an even size inside the
// renderer's limits (or the stream's own size), a pixel format the converter reads.
bool canConvert(const AVCodecParameters* parameters, const VideoPixelSettings& settings);

// `frame` converted to the settings' size (its own size without one) as a pixel buffer that owns
// the converted pixels; null when it cannot be converted.
std::shared_ptr<PixelBuffer> convertFrame(VideoFrameConverter& converter, const AVFrame* frame,
                                          const VideoPixelSettings& settings);

}  // namespace zoetra
