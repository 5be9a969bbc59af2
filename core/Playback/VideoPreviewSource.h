// VideoPreviewSource: a muted player of one movie that hands the preview decoded frames.
#pragma once

#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Media/VideoPixelSettings.h"

namespace zoetra {

class PixelBuffer;

// One per video clip of a document preview. A thread of its own decodes a few frames ahead of the
// player's clock into BGRA pixel buffers at the settings' size (stored orientation), which the
// render device wraps without copying. Audio is never decoded. Decoding and conversion happen on
// that thread alone, so the main thread only ever takes finished frames; the frames converted
// lately stay there, around the playhead.
//
// Main thread only, except where noted: seek completions arrive there as queued calls, and the
// source must be made and released there. Releasing it does not wait for its thread, which may be
// inside a long step; ThreadReaper joins it, and none of the options' hooks runs after the release. Times are
// flicks of the movie's own timeline, the same convention as the export reader's, so a source time names the
// same frame in both.
class VideoPreviewSource {
 public:
  // Monotonic nanoseconds. Called from the main thread and from the player's thread.
  using Clock = std::function<int64_t()>;
  static Clock steadyClock();

  struct Options {
    Clock clock = steadyClock();
    // Called on the player's thread with the target of each seek the demuxer is about to make.
    std::function<void(int64_t)> onDecoderSeek;
    // Called on the player's thread with the time of each frame it converts.
    std::function<void(int64_t)> onConvert;
    // Called on the player's thread with the time of each frame its decoder decodes; a frame the
    // decoder drops undecoded, as nobody is to see it, does not count.
    std::function<void(int64_t)> onDecode;
    // Called on the player's thread each time it has told the main thread that a seek landed.
    std::function<void()> afterTelling;
    // The decoded frames kept from the last seek's group of pictures, so steps back and forth
    // inside it decode nothing. At least one frame is kept whatever the bound.
    size_t groupBytes = size_t(192) << 20;
  };

  // The settings come from VideoPixelSettings::bgra(source, need), as do convertAt's. A file that
  // cannot be opened gives a source without frames whose seeks still land.
  VideoPreviewSource(const QUrl& url, const VideoPixelSettings& settings, Options options);
  VideoPreviewSource(const QUrl& url, const VideoPixelSettings& settings);
  ~VideoPreviewSource();
  VideoPreviewSource(const VideoPreviewSource&) = delete;
  VideoPreviewSource& operator=(const VideoPreviewSource&) = delete;

  // An exact seek: the frame shown at `time` (the last one starting at or before it). While a seek
  // is in flight a request replaces it: the player drops the older target between two frames. Every
  // request's completion runs once, on the main thread, in the order asked, after the newest target
  // has landed: a caller waiting for its landing is told even when a newer seek replaced its own
  // target, and sees the player at that newer one. A target that takes long to decode to hands out
  // the nearest frame decoded or kept on the way meanwhile (buffer() shows it), then the exact one.
  // Nothing runs once the source is gone, not even the rest of a chain's completions when one of
  // them lets go of it.
  void seek(int64_t time, std::function<void()> completion);

  // The newest decoded frame starting at or before `itemTime` that is newer than the one copied
  // last; kept as lastBuffer() with lastTime() = itemTime. Without one, the previous buffer.
  std::shared_ptr<const PixelBuffer> buffer(int64_t itemTime);

  // The gap between the times a preview playing forwards asks for, when it knows one that every gap
  // is a whole number of (0 when it does not): the player then need not learn it from the first
  // gaps after a seek, one of which may span an output frame the preview skipped and mislead it
  // into dropping the frame the next one shows. Gaps that share no such step still lessen it.
  void expectStep(int64_t step);

  // Playback forwards starts soon from where the player stands, asking a told step apart: until its
  // rate is next set, the paused player decodes and converts ahead as a playing one does, so the
  // clock can start with frames in hand.
  void expectPlay();
  // How many of the output times after the player's own, the told step apart, have their frames in
  // hand, counting no further than `most`: a picture for each, and a later frame or the movie's end
  // telling it is the frame there. Without a step, the converted frames past the player's time.
  size_t framesAhead(size_t most) const;

  // Converts the frames converted from now on at `settings`' size: a playing preview that draws the
  // movie smaller than its need asks for less, and for the full need again before it settles. The
  // frames converted at the size before are let go of as the player takes the new one, so none of
  // them is what a later seek lands on; those already handed out stay until replaced.
  void convertAt(const VideoPixelSettings& settings);

  // The player's item time, rounded to the nearest flick, halves away from zero.
  int64_t currentTime() const;
  void play() { setRate(1); }
  void pause() { setRate(0); }
  // Any signed speed; 0 pauses. At the end of the movie the player pauses by itself.
  void setRate(double rate);
  double rate() const;
  bool isPlaying() const { return rate() != 0; }

  const std::shared_ptr<const PixelBuffer>& lastBuffer() const { return lastBuffer_; }
  // -1 before the first buffer and again once a seek chain lands.
  int64_t lastTime() const { return lastTime_; }
  // Whether lastBuffer() is known to be the frame on screen at lastTime(): a frame after it was
  // decoded and starts later, or the movie ends with it. False while the player is behind.
  bool caughtUp() const { return caughtUp_; }
  // The width of the settings the source was made with; the largest value for the full width.
  int64_t decodeWidth() const { return decodeWidth_; }
  bool seeking() const { return seeking_; }
  // The newest target asked for while the chain's first was in flight, until the chain lands.
  std::optional<int64_t> pendingSeek() const { return pendingSeek_; }

 private:
  struct Player;
  struct Anchor {
    VideoPreviewSource* source;
  };

  void seekLanded(uint64_t generation);

  std::shared_ptr<Player> player_;
  std::shared_ptr<Anchor> anchor_;
  int64_t decodeWidth_;
  std::shared_ptr<const PixelBuffer> lastBuffer_;
  int64_t lastTime_ = -1;
  bool caughtUp_ = false;
  uint64_t lastSerial_ = 0;
  bool seeking_ = false;
  std::optional<int64_t> pendingSeek_;
  uint64_t requested_ = 0;                          // the generation of the newest seek
  std::vector<std::function<void()>> completions_;  // of every request since the chain started
};

}  // namespace zoetra
