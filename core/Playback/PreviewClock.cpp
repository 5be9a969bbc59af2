// PreviewController's time side: play and pause, the shuttle rate, the playback clock on the output
// frame grid, waking a paused view and the pacing of paused presentations.
#include <QPointer>
#include <QScopeGuard>
#include <cmath>

#include "Playback/PreviewController.h"

namespace zoetra {

namespace {

// The longest playback waits for its first frames: a stuck decoder does not hold it back longer.
constexpr double kPrerollSeconds = 0.5;
// The output frames each forward player has in hand before the clock starts. A large movie's decoder
// barely keeps up with the clock on few cores: started with none, it runs a frame behind from the
// second frame on and has too little to spare to win it back.
constexpr size_t kPrerollFrames = 3;

}  // namespace

void PreviewController::play() {
  if (!view_) return;
  isPlaying_ = true;
  if (!playing_) playing_.emplace();
  if (playhead_ < playRange_.first || playhead_ >= playRange_.second) playhead_ = playRange_.first;
  // A player starts from a standing start: with the clock running meanwhile, its seek and first frames
  // would come late, and on few cores it takes seconds to win that back. The frame shown paused stays
  // on screen until then.
  startClock(playhead_, true);
  const int rate = std::min(view_->maximumFramesPerSecond(), 60);
  if (view_->preferredFramesPerSecond() != rate) view_->setPreferredFramesPerSecond(rate);
  view_->setPaused(false);
  view_->setDrawsOnDemand(false);
}

void PreviewController::pause() {
  isPlaying_ = false;
  // The gate is let go only once the pause's own seek holds it (show): between the two, background
  // work woken by the release would start decoding beside that seek.
  const auto releaseGate = qScopeGuard([this] { playing_.reset(); });
  clock_.reset();
  preroll_.reset();
  lastPlayedTime_.reset();
  shuttleRate_ = 1;
  for (auto& [clipID, player] : players_) player->pause();
  if (!view_) return;
  view_->setPaused(true);
  view_->setDrawsOnDemand(true);
  show(playhead_);
}

void PreviewController::setShuttleRate(double rate) {
  shuttleRate_ = rate;
  // A shuttle key starts playback and sets its rate at once: the clock still waits for the players.
  if (isPlaying_) startClock(playhead_, preroll_.has_value());
}

void PreviewController::startClock(int64_t at, bool preroll) {
  const std::vector<ActiveVideo> videos = activeVideos(at);
  preroll_.reset();
  if (preroll && !videos.empty()) {
    clock_.reset();
    preroll_ = Preroll{at, now() + kPrerollSeconds, {}, {}, {}};
    // All at once: a seek may land before the next one is asked for.
    for (const ActiveVideo& video : videos) preroll_->waiting.insert(video.clipID);
  } else {
    clock_ = {now(), at};
  }
  QPointer<PreviewController> self(this);
  for (const ActiveVideo& video : videos) {
    PreviewPlayer* player = &playerFor(video.clipID, video.url, video.settings, video.converting);
    const QString clipID = video.clipID;
    const double speed = video.speed;
    const bool reverse = video.reverse;
    const bool fills = preroll_ && !reverse && shuttleRate_ > 0;
    if (fills) preroll_->filling.insert(clipID);
    player->seek(video.sourceTime, [self, clipID, player, speed, reverse] {
      if (!self || !self->isPlaying_ || self->player(clipID) != player) return;
      auto start = [self, clipID, player, speed, reverse] {
        if (!self || !self->isPlaying_ || reverse || self->shuttleRate_ <= 0 ||
            self->player(clipID) != player)
          return;
        player->setRate(float(speed * self->outputSpeed_ * self->shuttleRate_));
      };
      // Started with the clock, so the player's clock and the preview's run together.
      if (self->preroll_ && self->preroll_->waiting.erase(clipID)) {
        self->preroll_->starts.push_back(std::move(start));
        if (self->prerollFilled()) self->endPreroll(self->now());
        return;
      }
      start();
    });
    if (fills) {
      player->expectStep(video.step);
      player->expectPlay();
    }
  }
}

bool PreviewController::prerollFilled() const {
  if (!preroll_->waiting.empty()) return false;
  for (const QString& clipID : preroll_->filling) {
    const PreviewPlayer* filling = player(clipID);
    if (filling && filling->framesAhead(kPrerollFrames) < kPrerollFrames) return false;
  }
  return true;
}

void PreviewController::endPreroll(double startedAt) {
  Preroll preroll = std::move(*preroll_);
  preroll_.reset();
  clock_ = {startedAt, preroll.at};
  for (const auto& start : preroll.starts) start();
}

std::optional<std::pair<int64_t, bool>> PreviewController::advanceClock() {
  if (preroll_) {
    // No output frame is due yet: nothing is drawn, and nothing counts as skipped or late. Past the
    // bound the clock runs from the bound on, and a player still on its way makes frames late.
    if (prerollFilled()) {
      endPreroll(now());
    } else {
      if (now() < preroll_->until) return std::nullopt;
      endPreroll(preroll_->until);
    }
  }
  if (!clock_) return std::pair{playhead_, false};
  const auto [start, end] = playRange_;
  const double elapsed = (now() - clock_->first) * outputSpeed_ * shuttleRate_ * double(flicksPerSecond);
  int64_t t = clock_->second + int64_t(elapsed);
  if (t >= end) {
    startClock(start);
    t = start;
  } else if (t < start) {
    t = std::max(end - frameFlicks_, start);
    startClock(t);
  }
  const int64_t frame = start + std::max<int64_t>(t - start, 0) / frameFlicks_ * frameFlicks_;
  if (lastPlayedTime_) {
    if (*lastPlayedTime_ == frame) {
      if (!playbackStale_) return std::nullopt;
      lastPlayedTime_ = playhead_ = frame;
      if (onPlaybackTime_) onPlaybackTime_(frame);
      return std::pair{frame, false};
    }
    const int64_t n = std::llabs(frame - *lastPlayedTime_) / frameFlicks_;
    const bool alongPlay = shuttleRate_ > 0 ? frame > *lastPlayedTime_ : frame < *lastPlayedTime_;
    if (alongPlay && n >= 2) stats_.skippedFrames += n - 1;
    if (playbackStale_) ++stats_.lateFrames;
  }
  lastPlayedTime_ = playhead_ = frame;
  if (onPlaybackTime_) onPlaybackTime_(frame);
  return std::pair{frame, true};
}

void PreviewController::wake(double seconds) {
  if (!view_ || isPlaying_) return;
  awakeUntil_ = std::max(awakeUntil_, now() + seconds);
  const int rate = view_->maximumFramesPerSecond();
  if (view_->preferredFramesPerSecond() != rate) view_->setPreferredFramesPerSecond(rate);
  if (view_->drawsOnDemand()) view_->setDrawsOnDemand(false);
  if (view_->isPaused()) view_->setPaused(false);
}

bool PreviewController::shouldPresentPaused(const Gathered& gathered) {
  if (forceDraw_ || (gathered.allVideosFresh && gathered.anyVideoFresh)) {
    forceDraw_ = false;
    if (gathered.allVideosFresh) pendingFrames_ = 0;
    return true;
  }
  if (pendingFrames_ > 0) {
    if (--pendingFrames_ > 0) return false;
    forceDraw_ = false;
    return true;
  }
  if (isPlaying_) return false;
  if (now() >= awakeUntil_ && view_) {
    view_->setPaused(true);
    view_->setDrawsOnDemand(true);
  }
  return false;
}

void PreviewController::settleAfterPresent() {
  if (pendingFrames_ < 1 && now() >= awakeUntil_ && view_) {
    view_->setPaused(true);
    view_->setDrawsOnDemand(true);
  }
}

}  // namespace zoetra
