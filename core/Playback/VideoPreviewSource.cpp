// VideoPreviewSource: the player's clock, its decoding thread and the seek chain on the main thread.
#include "Playback/VideoPreviewSource.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "Base/ThreadPriority.h"
#include "Engine/EngineError.h"
#include "Media/LoadedAssets.h"
#include "Media/PixelBuffer.h"
#include "Media/VideoFrameConverter.h"
#include "Media/VideoStreamDecoder.h"
#include "Playback/OutputTimes.h"
#include "Playback/PreviewFrameCache.h"
#include "Playback/ThreadReaper.h"

namespace zoetra {

namespace {

// Frames with pictures decoded past the clock while playing forwards. The player runs below the
// drawing, in the gaps it leaves on few cores, so it needs a few output frames in hand to ride out a
// busy stretch; six full-size 1080p frames are 48 MB.
constexpr size_t kFramesAhead = 6;
// The longest gap between two times the preview asks for that is taken for its frame length, and
// the farthest a playing player keeps frames behind its clock for a preview that trails it.
constexpr int64_t kLongestStep = Flicks::perSecond / 2;
// How often a playing player looks at its clock, which moves without telling anyone.
constexpr auto kPlayingPoll = std::chrono::milliseconds(4);
// How far past the decoded frames a seek still decodes on instead of going back to a key frame,
// when the container keeps no index of its key frames.
constexpr int64_t kForwardReach = Flicks::perSecond;
// A seek whose target lies at least this far past the first frame decoded on the way shows that
// one while it decodes on; a nearer frame comes soon enough to wait for.
constexpr int64_t kInterimReach = Flicks::perSecond / 10;
// The decoded frames kept while playing forwards, when steps back inside the group are unlikely: every
// frame kept is one the decoder cannot reuse, so a large group makes it map fresh memory, page by
// page, for each frame it decodes.
constexpr size_t kPlayingGroupBytes = size_t(24) << 20;
// The converted frames kept around the playhead: a few seconds of a reduced 1080p movie.
constexpr size_t kCacheBytes = size_t(64) << 20;

}  // namespace

struct VideoPreviewSource::Player {
  struct Frame {
    int64_t time = 0;
    uint64_t serial = 0;  // increases with every decoded frame, across seeks
    std::shared_ptr<const PixelBuffer> buffer;
  };

  Player(QString path, const VideoPixelSettings& made, Options options, std::weak_ptr<Anchor> anchor)
      : path(std::move(path)),
        clock(std::move(options.clock)),
        onDecoderSeek(std::move(options.onDecoderSeek)),
        onConvert(std::move(options.onConvert)),
        onDecode(std::move(options.onDecode)),
        afterTelling(std::move(options.afterTelling)),
        anchor(std::move(anchor)),
        settings(made),
        groupBudget(options.groupBytes),
        wanted(made) {
    anchorHost = clock();
  }

  // The item time at host time `now`, before the end-of-movie pause is applied.
  int64_t itemTimeLocked(int64_t now) const {
    if (rate == 0) return anchorItem;
    const double flicks = double(now - anchorHost) * rate * (double(Flicks::perSecond) / 1e9);
    return anchorItem + int64_t(std::llround(flicks));
  }

  // The player stops by itself at the end of the movie, as at its start when playing backwards.
  void settleLocked(int64_t now) {
    if (rate == 0) return;
    const int64_t item = itemTimeLocked(now);
    const bool atEnd = rate > 0 && duration > 0 && item >= duration;
    const bool atStart = rate < 0 && item <= 0;
    if (!atEnd && !atStart) return;
    anchorItem = atEnd ? duration : 0;
    anchorHost = now;
    rate = 0;
  }

  void setRateLocked(double newRate, int64_t now) {
    settleLocked(now);
    playExpected = false;
    anchorItem = itemTimeLocked(now);
    anchorHost = now;
    rate = newRate;
  }

  void pushLocked(int64_t time, std::shared_ptr<const PixelBuffer> buffer) {
    frames.push_back({time, nextSerial++, std::move(buffer)});
  }

  // Drops the frames before the one on screen at `item`; they can no longer be asked for. Their
  // buffers go to `letGo`, to be released once the lock is.
  void pruneLocked(int64_t item) {
    while (frames.size() > 1 && frames[1].time <= item) {
      letGo.push_back(std::move(frames.front().buffer));
      frames.pop_front();
    }
  }

  // Everything the player held before, out of `frames` into `letGo`.
  void clearLocked() {
    for (Frame& f : frames) letGo.push_back(std::move(f.buffer));
    frames.clear();
  }

  // Whether the frame on screen at `time` was handed out as its time alone.
  bool unseenLocked(int64_t time) const {
    const Frame* onScreen = nullptr;
    for (const Frame& f : frames) {
      if (f.time <= time) onScreen = &f;
    }
    return onScreen && !onScreen->buffer;
  }

  // Frames past `item` the preview can be handed: those passed without a picture do not count, so a
  // player that converts only every few frames still decodes as far ahead in output frames.
  size_t aheadLocked(int64_t item) const {
    size_t count = 0;
    for (const Frame& f : frames) count += f.time > item && f.buffer ? 1 : 0;
    return count;
  }

  // The output times after `from`, `step` apart, whose frames are in hand; at most `most`.
  size_t coveredLocked(int64_t from, int64_t step, size_t most) const {
    if (step <= 0) return std::min(aheadLocked(from), most);
    size_t count = 0;
    for (int64_t t = from + step; count < most; t += step, ++count) {
      const Frame* onScreen = nullptr;
      bool known = ended;
      for (const Frame& f : frames) {
        if (f.time > t) {
          known = true;
          break;
        }
        onScreen = &f;
      }
      if (!onScreen || !onScreen->buffer || !known) break;
    }
    return count;
  }

  void open() {
    try {
      decoder = std::make_unique<VideoStreamDecoder>(path, VideoStreamDecoder::OnDamage::skip);
      if (!canConvert(decoder->parameters(), settings)) decoder.reset();
      // Frames no output time falls in, and which no other frame refers to, are not even decoded.
      if (decoder) {
        decoder->setSkipHook(
            [this](int64_t start, int64_t end) { return predicted && !predicted->falls(start, end); });
      }
    } catch (...) {
      decoder.reset();  // no frames; seeks still land
    }
    if (stopping) return;  // let go while opening: nobody asks for the length
    int64_t probed = 0;
    try {
      probed = LoadedAssets::shared().asset(path)->duration;
    } catch (...) {
      // Unprobed, the length stays 0 and seeks clamp to the first frame; the clip still shows.
    }
    std::lock_guard lock(mutex);
    duration = probed;
  }

  static size_t bytesOf(const AVFrame* f) {
    size_t bytes = 0;
    if (!f) return bytes;
    for (const AVBufferRef* b : f->buf) bytes += b ? b->size : 0;
    return bytes;
  }

  // A frame the decoder dropped undecoded: only its time is known.
  static bool isHole(const AVFrame* f) { return !f->buf[0]; }

  void dropGroup() {
    peekedTime.reset();
    group.clear();
    groupBytes = 0;
    cursor = 0;
    previousRaw.reset();
  }

  // Takes the size the source was last asked to convert at. The frames kept at the size before go:
  // a seek landing on one, or a frame taken from them as its conversion, would show that size.
  void adopt(const VideoPixelSettings& next) {
    if (next == settings) return;
    settings = next;
    cache.clear();
  }

  // The next frame in presentation order: from the kept group while a step back replays it, else
  // from the decoder, kept at the group's end. The group is always a run of consecutive frames that
  // ends at the decoder's position, so replaying it and then decoding on misses nothing.
  bool nextRaw(AVFrame* out, int64_t& time) {
    const bool got = nextRawFrame(out, time);
    // At the end of the stream the last frame stays on screen for every later time.
    const int64_t next = got ? time : std::numeric_limits<int64_t>::max();
    if (previousRaw && (got || cursor >= group.size())) {
      link = {*previousRaw, next};
      cache.setNext(*previousRaw, next);
    }
    previousRaw = got ? std::optional<int64_t>(time) : std::nullopt;
    return got;
  }

  // A frame the decoder dropped stays in the group as its time alone, as the decoder gave it.
  bool nextRawFrame(AVFrame* out, int64_t& time) {
    if (cursor < group.size()) {
      av_frame_unref(out);
      if (group[cursor].frame && av_frame_ref(out, group[cursor].frame.get()) < 0) return false;
      time = group[cursor++].time;
      return true;
    }
    if (!decoder || !decoder->next(out, time)) return false;
    FramePtr kept;
    if (!isHole(out)) {
      noteDecode(time);
      kept.reset(av_frame_alloc());
      if (!kept || av_frame_ref(kept.get(), out) < 0) {
        dropGroup();  // a gap would break the run
        return true;
      }
    }
    groupBytes += bytesOf(kept.get());
    group.push_back({time, std::move(kept)});
    cursor = group.size();
    const size_t budget = playingForward ? std::min(groupBudget, kPlayingGroupBytes) : groupBudget;
    while (groupBytes > budget && group.size() > 1) {
      groupBytes -= bytesOf(group.front().frame.get());
      group.pop_front();
      --cursor;
    }
    return true;
  }

  // Every conversion of the source happens here, on the player's thread. A frame converted lately
  // is taken as it was; a new one is kept around the playhead. A frame the decoder dropped, or one
  // nobody is to see (`wanted` false), only comes from the kept ones.
  std::shared_ptr<const PixelBuffer> convert(const AVFrame* raw, int64_t time, bool wanted = true) {
    const PreviewFrameCache::Entry* kept = cache.latestAtOrBefore(time);
    std::shared_ptr<const PixelBuffer> buffer = kept && kept->time == time ? kept->buffer : nullptr;
    if (!buffer && wanted && !isHole(raw)) {
      buffer = convertFrame(converter, raw, settings);
      if (!buffer) return nullptr;
      noteConvert(time);
      int64_t around = time;
      {
        std::lock_guard lock(mutex);
        around = anchorItem;
      }
      cache.add(time, buffer, around);
    }
    if (link && link->first == time) cache.setNext(time, link->second);
    return buffer;
  }

  // Decodes the next frame and converts it; false at the end of the stream, or when a newer seek
  // came in while the decoder was put back after a seek that took a kept frame. While a preview
  // plays forwards (`predicted` set), a frame followed by one starting at or before the newest time
  // it asked for is never asked for again: decoded, for the frames after it, but not handed out. A
  // frame no later output time falls in, or one the decoder dropped, is handed out as its time with
  // a null buffer: asked for after all, it shows as late, never as the frame before it.
  bool decodeOne(int64_t& time, std::shared_ptr<const PixelBuffer>& buffer, uint64_t generation) {
    const std::optional<int64_t> after = std::exchange(resumeAfter, std::nullopt);
    if (after && !position(*after)) return false;
    for (;;) {
      if (peekedTime) {
        std::swap(frame, peeked);
        time = *std::exchange(peekedTime, std::nullopt);
      } else if (!nextRaw(frame.get(), time)) {
        return false;
      }
      if (after && time <= *after) {
        if (superseded(generation)) return false;
        continue;
      }
      bool wanted = true;
      if (predicted) {
        // The last frame stays on screen for every later time.
        int64_t end = std::numeric_limits<int64_t>::max();
        if (nextRaw(peeked.get(), end)) peekedTime = end;
        if (end <= predicted->last) {
          if (superseded(generation)) return false;
          continue;
        }
        wanted = predicted->falls(time, end);
      }
      const bool hole = isHole(frame.get());
      buffer = convert(frame.get(), time, wanted);
      av_frame_unref(frame.get());
      if (buffer || hole || !wanted) return true;
    }
    return false;
  }

  bool superseded(uint64_t generation) const { return latestGeneration.load() != generation || stopping; }

  // Hands the preview a frame near a seek's target while the exact one is decoded, unless a newer
  // seek came in. It replaces what the player held: those frames belong to an earlier time.
  void showMeanwhile(int64_t time, std::shared_ptr<const PixelBuffer> buffer, uint64_t generation) {
    std::vector<std::shared_ptr<const PixelBuffer>> replaced;
    std::lock_guard lock(mutex);
    if (generation != seekGeneration) return;
    clearLocked();
    replaced.swap(letGo);
    pushLocked(time, std::move(buffer));
  }

  // Puts the decoder where decoding on reaches `target`: replaying the kept group when it starts
  // at or before the target, going on from where the decoder stands when the target's key frame is
  // behind it, else (and always on `reload`) seeking to that key frame. False when the seek failed.
  bool position(int64_t target, bool reload = false) {
    peekedTime.reset();  // decoding goes on from the group or the decoder, which still hold it
    const bool inGroup = !reload && !group.empty() && group.front().time <= target;
    if (inGroup && target <= group.back().time) {
      cursor = group.size() - 1;
      while (cursor > 0 && group[cursor].time > target) --cursor;
      previousRaw.reset();
      return true;
    }
    if (inGroup) {
      // Past the decoded frames: going on costs less than the key frame when that lies behind them.
      const std::optional<int64_t> key = decoder->keyFrameAtOrBefore(target);
      const bool keyBehind = key ? *key <= group.back().time : target - group.back().time < kForwardReach;
      if (keyBehind) {
        cursor = group.size() - 1;
        previousRaw.reset();
        return true;
      }
    }
    dropGroup();
    noteDecoderSeek(target);
    try {
      decoder->seek(target);
    } catch (const VideoStreamDecoder::Unusable&) {
      return false;  // the frame already shown stays; the next seek starts over
    }
    return true;
  }

  struct Landing {
    // The frame shown at the target, then the one after it when that was decoded on the way.
    std::vector<std::pair<int64_t, std::shared_ptr<const PixelBuffer>>> frames;
    bool superseded = false;
  };

  // Decodes forwards to the frame shown at `target` (the last one starting at or before it, or
  // the first one when none does). A newer seek ends it between two frames.
  Landing seekTo(int64_t target, uint64_t generation) {
    Landing landing;
    if (!decoder) return landing;
    if (const PreviewFrameCache::Entry* known = cache.exact(target)) {
      landing.frames.emplace_back(known->time, known->buffer);
      // The decoder still stands wherever it was; playing on from here first puts it back.
      resumeAfter = known->time;
      return landing;
    }
    resumeAfter.reset();
    std::optional<int64_t> shownMeanwhile;
    if (const PreviewFrameCache::Entry* near = cache.latestAtOrBefore(target)) {
      showMeanwhile(near->time, near->buffer, generation);
      shownMeanwhile = near->time;
    }
    // The frame at the target may be one the decoder dropped while the preview played past it; a
    // seek of the decoder, which now drops nothing, brings it back.
    for (const bool reload : {false, true}) {
      if (!position(target, reload)) return landing;
      if (decodeTo(target, generation, shownMeanwhile, landing)) break;
    }
    return landing;
  }

  // seekTo's walk from where position() put the decoder. False when the frame at the target came
  // out as its time alone and no conversion of it is kept.
  bool decodeTo(int64_t target, uint64_t generation, std::optional<int64_t> shownMeanwhile,
                Landing& landing) {
    bool first = true;
    // Frames before the target are only decoded, never converted, but the first one on the way
    // when the target is far from it.
    FramePtr ahead(av_frame_alloc());
    int64_t time = 0;
    int64_t aheadTime = 0;
    bool haveAhead = false;
    if (!nextRaw(frame.get(), time)) return true;
    for (;;) {
      if (superseded(generation)) {
        landing.superseded = true;
        return true;
      }
      if (time > target) break;
      // Shown at once, before the next frame is decoded: on a large movie that takes a while.
      if (std::exchange(first, false) && target - time >= kInterimReach &&
          (!shownMeanwhile || *shownMeanwhile < time)) {
        if (auto buffer = convert(frame.get(), time)) showMeanwhile(time, std::move(buffer), generation);
      }
      if (!nextRaw(ahead.get(), aheadTime)) break;
      if (aheadTime > target) {
        haveAhead = true;
        break;
      }
      std::swap(frame, ahead);
      time = aheadTime;
    }
    std::shared_ptr<const PixelBuffer> buffer = convert(frame.get(), time);
    const bool hole = isHole(frame.get());
    av_frame_unref(frame.get());
    if (!buffer && hole) return false;
    if (buffer) landing.frames.emplace_back(time, std::move(buffer));
    if (haveAhead) {
      // Even without its picture, the frame after tells where the one at the target ends.
      std::shared_ptr<const PixelBuffer> next = convert(ahead.get(), aheadTime);
      if (next || isHole(ahead.get())) landing.frames.emplace_back(aheadTime, std::move(next));
    }
    return true;
  }

  // Outside `mutex`: the main thread, woken by the call, takes that lock at once, and had this
  // thread still held it, the main thread would wait for this one's next turn, behind every thread
  // of its priority. Under the hooks' lock, so no call outlives the source's release.
  void postLanded(uint64_t generation) {
    {
      std::lock_guard lock(hooksMutex);
      if (hooksGone) return;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak = anchor, generation] {
            const std::shared_ptr<Anchor> held = weak.lock();
            if (held && held->source) held->source->seekLanded(generation);
          },
          Qt::QueuedConnection);
    }
    if (afterTelling) afterTelling();
  }

  // Releases what the player let go of since, with the lock let go meanwhile: the last reference to
  // a large frame unmaps its memory, which the main thread need not wait for.
  void releaseUnlocked(std::unique_lock<std::mutex>& lock) {
    std::vector<std::shared_ptr<const PixelBuffer>> released;
    released.swap(letGo);
    lock.unlock();
    released.clear();
    lock.lock();
  }

  void run() {
    // Before the decoder opens, so its own threads start as low.
    lowerThisThread(WorkPriority::preview);
    open();
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (seekTarget) {
        const int64_t target = *seekTarget;
        const uint64_t generation = seekGeneration;
        const VideoPixelSettings next = wanted;
        seekTarget.reset();
        predicted.reset();  // a seek wants its frames, whatever the preview asked for before
        lock.unlock();
        adopt(next);
        Landing landing = seekTo(target, generation);
        lock.lock();
        // A newer seek waits in seekTarget; the frames of this one would only be replaced.
        if (landing.superseded) continue;
        // Let go while landing: the source is gone, and with it whoever would be told.
        if (stopping) break;
        clearLocked();
        for (auto& [time, buffer] : landing.frames) pushLocked(time, std::move(buffer));
        ended = landing.frames.empty();
        std::vector<std::shared_ptr<const PixelBuffer>> replaced;
        replaced.swap(letGo);
        lock.unlock();
        postLanded(generation);
        replaced.clear();
        lock.lock();
        continue;
      }
      const int64_t now = clock();
      settleLocked(now);
      const int64_t item = itemTimeLocked(now);
      // Playing forwards, the preview asks for ever later times until its next seek, each at its
      // own output frame's time, which the clock, started when the seek landed, may trail: the
      // frames it may ask for next are the ones that count. A preview that stopped asking does not
      // hold every frame since.
      // Told that playback is about to start, a paused player fills up as if it followed a preview
      // that asked for its own time last.
      const bool priming = rate == 0 && playExpected;
      const bool following = (rate > 0 && asked.has_value()) || priming;
      // A preview no longer playing forwards that asks for a frame passed without its picture has
      // it decoded again, as a seek to it would; the clock stays where it is.
      if (!following && asked && unseenLocked(*asked)) {
        seekTarget = *asked;
        latestGeneration = ++seekGeneration;
        continue;
      }
      const int64_t followed = following && !priming ? *asked : item;
      pruneLocked(following ? std::max(followed, item - kLongestStep) : item);
      if (!letGo.empty()) {
        releaseUnlocked(lock);
        continue;  // the clock moved meanwhile
      }
      // Paused, one frame past the clock is enough to know the frame on screen: a landing brings
      // it, so a paused preview converts nothing it does not show.
      const size_t ahead = rate > 0 || priming ? kFramesAhead : rate == 0 ? 1 : 0;
      // A frame past the next time asked for tells that the one before it is the frame there.
      const bool nextKnown = !following || (!frames.empty() && frames.back().time > followed + step);
      const int64_t from = std::max(item, followed);
      if (decoder && !ended && (aheadLocked(from) < ahead || !nextKnown)) {
        const uint64_t generation = seekGeneration;
        playingForward = rate > 0 || priming;
        predicted.reset();
        if (following) predicted = OutputTimes{followed, step};
        const VideoPixelSettings next = wanted;
        lock.unlock();
        adopt(next);
        int64_t time = 0;
        std::shared_ptr<const PixelBuffer> buffer;
        const bool got = decodeOne(time, buffer, generation);
        lock.lock();
        if (generation != seekGeneration) continue;  // a seek came in: this frame is from before it
        if (got) {
          pushLocked(time, std::move(buffer));
        } else {
          ended = true;
        }
        continue;
      }
      if (rate != 0) {
        wake.wait_for(lock, kPlayingPoll);
      } else {
        wake.wait(lock);
      }
    }
  }

  const QString path;
  const Clock clock;
  const std::function<void(int64_t)> onDecoderSeek;
  const std::function<void(int64_t)> onConvert;
  const std::function<void(int64_t)> onDecode;
  const std::function<void()> afterTelling;
  // The hooks belong to the source's owner, so none runs once the source is gone, though this
  // thread may still be finishing a step.
  std::mutex hooksMutex;
  bool hooksGone = false;  // under hooksMutex

  void noteDecoderSeek(int64_t time) {
    std::lock_guard lock(hooksMutex);
    if (onDecoderSeek && !hooksGone) onDecoderSeek(time);
  }
  void noteConvert(int64_t time) {
    std::lock_guard lock(hooksMutex);
    if (onConvert && !hooksGone) onConvert(time);
  }
  void noteDecode(int64_t time) {
    if (!onDecode) return;
    std::lock_guard lock(hooksMutex);
    if (!hooksGone) onDecode(time);
  }
  const std::weak_ptr<Anchor> anchor;

  // The player's thread only.
  VideoPixelSettings settings;  // the size converted at
  std::unique_ptr<VideoStreamDecoder> decoder;
  VideoFrameConverter converter;
  FramePtr frame{av_frame_alloc()};
  // The frame decoded after `frame` to learn where that one ends, handed out next when peekedTime
  // is set.
  FramePtr peeked{av_frame_alloc()};
  std::optional<int64_t> peekedTime;
  struct Kept {
    int64_t time;
    FramePtr frame;
  };
  // Decoded frames since the last decoder seek, in presentation order, as the decoder left them.
  std::deque<Kept> group;
  size_t groupBytes = 0;
  const size_t groupBudget;
  bool playingForward = false;
  size_t cursor = 0;  // the next frame of `group` to hand out; its size when decoding
  // The frame nextRaw gave last, while the next one it gives follows it in the stream, and the
  // last pair of neighbours it saw: a frame converted after its successor was decoded learns it.
  std::optional<int64_t> previousRaw;
  std::optional<std::pair<int64_t, int64_t>> link;
  // Set when a seek landed on a kept frame: the decoder goes on from the frame after that time.
  std::optional<int64_t> resumeAfter;
  // The times the preview will ask for while it plays forwards, as this thread last saw them.
  std::optional<OutputTimes> predicted;
  PreviewFrameCache cache{kCacheBytes};

  std::atomic<bool> stopping = false;
  // seekGeneration as the main thread left it, read between frames without the lock.
  std::atomic<uint64_t> latestGeneration = 0;
  std::mutex mutex;
  std::condition_variable wake;
  // Under `mutex`:
  VideoPixelSettings wanted;  // the size to convert at from the next frame on
  int64_t anchorItem = 0;
  int64_t anchorHost = 0;
  double rate = 0;
  int64_t duration = 0;  // flicks; 0 until probed, or when unknown
  std::deque<Frame> frames;
  // Buffers out of `frames`, released by the player's thread once it lets go of the lock.
  std::vector<std::shared_ptr<const PixelBuffer>> letGo;
  uint64_t nextSerial = 1;
  std::optional<int64_t> seekTarget;
  uint64_t seekGeneration = 0;
  // The newest time the preview asked for since the last seek, and the step between the times it
  // asks for (OutputTimes::learn), 0 while unknown; it starts from the step the preview told.
  std::optional<int64_t> asked;
  int64_t step = 0;
  int64_t toldStep = 0;
  bool playExpected = false;  // expectPlay() since the rate was last set
  bool ended = false;         // no frames after the last in `frames` until the next seek

  std::thread thread;
};

VideoPreviewSource::Clock VideoPreviewSource::steadyClock() {
  return [] {
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
}

VideoPreviewSource::VideoPreviewSource(const QUrl& url, const VideoPixelSettings& settings, Options options)
    : anchor_(std::make_shared<Anchor>(Anchor{this})),
      decodeWidth_(settings.width ? *settings.width : std::numeric_limits<int64_t>::max()) {
  player_ = std::make_shared<Player>(url.toLocalFile(), settings, std::move(options), anchor_);
  // Made before the reaper, which may still be joining this thread at exit, so both outlive it.
  LoadedAssets::shared();
  ThreadReaper::shared();
  // The thread keeps the player alive: it may finish a step after the source is gone.
  player_->thread = std::thread([player = player_] { player->run(); });
}

VideoPreviewSource::VideoPreviewSource(const QUrl& url, const VideoPixelSettings& settings)
    : VideoPreviewSource(url, settings, Options{}) {}

VideoPreviewSource::~VideoPreviewSource() {
  // A landing already queued finds nothing; one running now, whose completion let go of this
  // source, calls no more.
  anchor_->source = nullptr;
  anchor_.reset();
  {
    std::lock_guard lock(player_->mutex);
    player_->stopping = true;
  }
  player_->wake.notify_all();
  {
    std::lock_guard lock(player_->hooksMutex);
    player_->hooksGone = true;
  }
  // Not joined here: a step in progress (opening a movie, decoding a large frame) would hold the main
  // thread for as long as it takes.
  ThreadReaper::shared().reap(std::move(player_->thread));
}

void VideoPreviewSource::seek(int64_t time, std::function<void()> completion) {
  // Only the newest time matters: the player drops the one in flight for it.
  if (seeking_) pendingSeek_ = time;
  if (completion) completions_.push_back(std::move(completion));
  seeking_ = true;
  {
    std::lock_guard lock(player_->mutex);
    const int64_t now = player_->clock();
    player_->settleLocked(now);
    player_->anchorItem = time;
    player_->anchorHost = now;
    player_->seekTarget = time;
    player_->asked.reset();
    player_->step = player_->toldStep;
    requested_ = ++player_->seekGeneration;
    player_->latestGeneration = requested_;
  }
  player_->wake.notify_all();
}

void VideoPreviewSource::seekLanded(uint64_t generation) {
  if (generation != requested_) return;  // a newer seek is on its way; it lands the chain
  seeking_ = false;
  pendingSeek_.reset();
  // Nothing handed out since: the landed frame is a new one even at the time copied last, which the
  // preview, asking at each frame's own time, asks for again.
  lastTime_ = -1;
  // Moved out first: a completion may start the next seek, or let go of this source, after which
  // the rest run no more.
  const std::vector<std::function<void()>> completions = std::exchange(completions_, {});
  const std::shared_ptr<Anchor> anchor = anchor_;
  for (const auto& completion : completions) {
    if (!anchor->source) return;
    completion();
  }
}

std::shared_ptr<const PixelBuffer> VideoPreviewSource::buffer(int64_t itemTime) {
  // Released after the lock: the player's thread may want it meanwhile.
  std::shared_ptr<const PixelBuffer> previous;
  {
    std::lock_guard lock(player_->mutex);
    std::optional<int64_t>& asked = player_->asked;
    if (asked && itemTime > *asked && itemTime - *asked <= kLongestStep) {
      OutputTimes times{*asked, player_->step};
      times.learn(itemTime - *asked);
      player_->step = times.step;
    }
    asked = itemTime;
    const Player::Frame* newest = nullptr;
    const Player::Frame* onScreen = nullptr;
    for (const Player::Frame& f : player_->frames) {
      if (f.time > itemTime) continue;
      if (!onScreen || f.time >= onScreen->time) onScreen = &f;
      if (f.serial > lastSerial_ && (!newest || f.time >= newest->time)) newest = &f;
    }
    // A frame handed out without its picture is on screen now: what the preview holds is not it.
    const bool unseen = onScreen && !onScreen->buffer;
    if (newest && !unseen) {
      previous = std::exchange(lastBuffer_, newest->buffer);
      lastTime_ = itemTime;
      lastSerial_ = newest->serial;
    }
    caughtUp_ = lastBuffer_ && !unseen &&
                (player_->ended || std::any_of(player_->frames.begin(), player_->frames.end(),
                                               [&](const Player::Frame& f) { return f.time > lastTime_; }));
  }
  // The player's thread is not woken: taking a frame changes nothing it decides on, and a playing
  // one looks at its clock often enough; woken, it would only contend for the processor with this
  // thread.
  return lastBuffer_;
}

void VideoPreviewSource::expectPlay() {
  {
    std::lock_guard lock(player_->mutex);
    player_->playExpected = true;
  }
  player_->wake.notify_all();
}

size_t VideoPreviewSource::framesAhead(size_t most) const {
  // Until the chain lands, the frames in hand belong to an earlier time.
  if (seeking_) return 0;
  std::lock_guard lock(player_->mutex);
  if (player_->seekTarget) return 0;
  const int64_t now = player_->clock();
  player_->settleLocked(now);
  return player_->coveredLocked(player_->itemTimeLocked(now), player_->step, most);
}

void VideoPreviewSource::expectStep(int64_t step) {
  std::lock_guard lock(player_->mutex);
  if (player_->toldStep == step) return;
  // What was learned from the gaps belongs to the step told before.
  player_->toldStep = step;
  player_->step = step;
}

int64_t VideoPreviewSource::currentTime() const {
  std::lock_guard lock(player_->mutex);
  const int64_t now = player_->clock();
  player_->settleLocked(now);
  return player_->itemTimeLocked(now);
}

void VideoPreviewSource::setRate(double rate) {
  {
    std::lock_guard lock(player_->mutex);
    player_->setRateLocked(rate, player_->clock());
  }
  player_->wake.notify_all();
}

void VideoPreviewSource::convertAt(const VideoPixelSettings& settings) {
  std::lock_guard lock(player_->mutex);
  player_->wanted = settings;
}

double VideoPreviewSource::rate() const {
  std::lock_guard lock(player_->mutex);
  player_->settleLocked(player_->clock());
  return player_->rate;
}

}  // namespace zoetra
