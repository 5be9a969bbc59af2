// PreviewController's time side: play and pause, the shuttle rate, the playback clock on the output
// frame grid, waking a paused view and the pacing of paused presentations.
#include <QPointer>
#include <cmath>

#include "Playback/PreviewController.h"

namespace zoetra {

void PreviewController::play() {
  if (!view_) return;
  isPlaying_ = true;
  if (!playing_) playing_.emplace();
  if (playhead_ < playRange_.first || playhead_ >= playRange_.second) playhead_ = playRange_.first;
  startClock(playhead_);
  const int rate = std::min(view_->maximumFramesPerSecond(), 60);
  if (view_->preferredFramesPerSecond() != rate) view_->setPreferredFramesPerSecond(rate);
  view_->setPaused(false);
  view_->setDrawsOnDemand(false);
}

void PreviewController::pause() {
  isPlaying_ = false;
  playing_.reset();
  clock_.reset();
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
  if (isPlaying_) startClock(playhead_);
}

void PreviewController::startClock(int64_t at) {
  clock_ = {now(), at};
  QPointer<PreviewController> self(this);
  for (const ActiveVideo& video : activeVideos(at)) {
    PreviewPlayer* player = &playerFor(video.clipID, video.url, video.settings);
    const QString clipID = video.clipID;
    const double speed = video.speed;
    const bool reverse = video.reverse;
    player->seek(video.sourceTime, [self, clipID, player, speed, reverse] {
      if (!self || !self->isPlaying_ || reverse || self->shuttleRate_ <= 0 || self->player(clipID) != player)
        return;
      player->setRate(float(speed * self->outputSpeed_ * self->shuttleRate_));
    });
  }
}

std::optional<std::pair<int64_t, bool>> PreviewController::advanceClock() {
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
