// PreviewController: configuration, scrubbing, players, drawing, gathering sources and handing them to
// the composer, and showing what it composed.
#include "Playback/PreviewController.h"

#include <QColorSpace>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "Engine/EngineProject.h"
#include "Export/ExportColor.h"
#include "Export/FrameRenderer.h"
#include "Media/PixelBuffer.h"
#include "Playback/VideoPreviewSource.h"
#include "Render/LayerEffects.h"
#include "Render/LayerSources.h"

namespace zoetra {

namespace {

// How long background work stays aside after a scrub's seek lands: the next seek of a drag or of a
// held key comes sooner. And how long an unlanded seek holds it at most.
constexpr double kScrubLingerSeconds = 0.4;
constexpr double kScrubBoundSeconds = 2;

// How far a forward-playing player may be from the wanted time before a seek corrects it: 1/7 s.
constexpr int64_t kDriftFlicks = 100'800'000;

class VideoSourcePlayer final : public PreviewPlayer {
 public:
  VideoSourcePlayer(const QUrl& url, const VideoPixelSettings& settings) : source_(url, settings) {}
  void seek(int64_t time, std::function<void()> completion) override {
    source_.seek(time, std::move(completion));
  }
  std::shared_ptr<const PixelBuffer> buffer(int64_t itemTime) override { return source_.buffer(itemTime); }
  void expectStep(int64_t step) override { source_.expectStep(step); }
  void expectPlay() override { source_.expectPlay(); }
  size_t framesAhead(size_t most) const override { return source_.framesAhead(most); }
  void convertAt(const VideoPixelSettings& settings) override { source_.convertAt(settings); }
  int64_t currentTime() const override { return source_.currentTime(); }
  void setRate(double rate) override { source_.setRate(rate); }
  double rate() const override { return source_.rate(); }
  int64_t lastTime() const override { return source_.lastTime(); }
  bool caughtUp() const override { return source_.caughtUp(); }
  int64_t decodeWidth() const override { return source_.decodeWidth(); }

 private:
  VideoPreviewSource source_;
};

// The size the export renderer decodes a layer's source at, so both decode alike.
std::pair<double, double> exportNeed(const ProjectSnapshot& snapshot, const ZtLayer& layer) {
  const FrameRenderer::Need need = FrameRenderer::decodeNeed(snapshot, layer);
  return {need.width, need.height};
}

}  // namespace

PreviewPlayer::Factory PreviewPlayer::videoSources() {
  return [](const QUrl& url, const VideoPixelSettings& settings) -> std::unique_ptr<PreviewPlayer> {
    return std::make_unique<VideoSourcePlayer>(url, settings);
  };
}

PreviewController::PreviewController(Options options)
    : hostTime_(options.hostTime ? std::move(options.hostTime) : [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      }),
      makePlayer_(options.players ? std::move(options.players) : PreviewPlayer::videoSources()),
      decodeNeed_(options.decodeNeed ? std::move(options.decodeNeed) : exportNeed) {
  scrubRelease_.setSingleShot(true);
  connect(&scrubRelease_, &QTimer::timeout, this, [this] { scrubbing_.reset(); });
  const RenderDevice::Shared& shared = options.device ? *options.device : RenderDevice::shared();
  if (shared.device()) {
    device_ = shared.device();
    QPointer<PreviewController> self(this);
    composer_ = std::make_unique<PreviewComposer>(device_, [self](PreviewComposer::Composed composed) {
      if (self) self->composed(std::move(composed));
    });
  } else {
    failure_ = shared.failure();
  }
}

PreviewController::~PreviewController() {
  if (view_) view_->setDelegate({});
}

void PreviewController::attach(PreviewView* view) {
  if (view_ && view_ != view) view_->setDelegate({});
  view_ = view;
  if (!view_) return;
  view_->setPaused(true);
  view_->setDrawsOnDemand(true);
  QPointer<PreviewController> self(this);
  view_->setDelegate({[self] {
                        if (self) self->draw();
                      },
                      [self] {
                        if (self) self->resized();
                      },
                      [self] {
                        if (self) self->view_ = nullptr;
                      }});
  view_->setNeedsDisplay();
}

void PreviewController::markNeedsDisplay() {
  if (view_) view_->setNeedsDisplay();
}

void PreviewController::resized() {
  forceDraw_ = true;
  markNeedsDisplay();
}

void PreviewController::configure(std::shared_ptr<EngineProject> project, const ProjectSnapshot& snapshot,
                                  const std::map<std::uint32_t, ExportSourceInfo>& media) {
  project_ = std::move(project);
  snapshot_ = snapshot;
  composing_ = std::make_shared<const ProjectSnapshot>(snapshot);
  media_ = media;
  background_ = ExportColor::linear(snapshot.canvas.background);
  const auto& output = snapshot.output;
  // An empty or reversed range still plays one flick, and 0 fps still has a frame length.
  playRange_ = {output.rangeStart, std::max(output.rangeEnd, output.rangeStart + 1)};
  frameFlicks_ = std::max<int64_t>(output.fpsDen, 1) * flicksPerSecond / std::max<int64_t>(output.fpsNum, 1);
  frameFlicks_ = std::max<int64_t>(frameFlicks_, 1);
  outputSpeed_ = double(output.speedPct) / 100.0;

  std::set<QString> clipIDs;
  for (const auto& track : snapshot.tracks)
    for (const auto& clip : track.clips) clipIDs.insert(clip.id);
  for (auto it = players_.begin(); it != players_.end();) {
    if (clipIDs.count(it->first)) {
      ++it;
      continue;
    }
    it->second->pause();
    heldFrames_.erase(it->first);
    it = players_.erase(it);
  }

  const int width = int(std::clamp<int64_t>(snapshot.canvas.width, 0, Texture::maxSide));
  const int height = int(std::clamp<int64_t>(snapshot.canvas.height, 0, Texture::maxSide));
  if (!canvasTexture_ || canvasTexture_->width() != width || canvasTexture_->height() != height) {
    canvasTexture_ = device_ ? device_->makeTarget(width, height, RenderDevice::canvasFormat) : std::nullopt;
  }
  if (!isPlaying_) show(playhead_);
}

VideoPixelSettings PreviewController::decodeSettings(const ZtLayer& layer, const ExportSourceInfo& info,
                                                     std::optional<std::pair<double, double>> scale) const {
  // The canvas needs what the exporter decodes (its need has the zoom headroom already): a larger
  // decode only costs conversion and a longer reduction on every frame. A canvas composed smaller
  // needs that much less.
  auto [needW, needH] = decodeNeed_(
      *snapshot_, scale ? PreviewComposer::scaledLayer(layer, scale->first, scale->second) : layer);
  const snapshot::Clip* clip = snapshot_->clip(layer);
  if (info.width > 0 && sourceClip_ && clip && clip->id == *sourceClip_) {
    needW = std::max(needW, double(std::min(info.width, PreviewComposer::sourceViewWidth)));
    needH = std::max(needH, needW * double(info.height) / double(info.width));
  }
  return VideoPixelSettings::bgra(info, needW, needH);
}

std::optional<std::pair<double, double>> PreviewController::composeScale(
    const std::vector<ZtLayer>& layers) const {
  // As present() and the composer decide it; a layer that may get effects at some time keeps the
  // canvas at its size, so a source is never converted smaller than the canvas shows it.
  if (!isPlaying_ || !drawableSize_ || !canvasTexture_ || !snapshot_ || (!sourceClip_ && gifSession_))
    return std::nullopt;
  for (const ZtLayer& layer : layers) {
    if (LayerEffects::mayApply(layer, *snapshot_)) return std::nullopt;
  }
  return PreviewComposer::drawableScale(canvasTexture_->width(), canvasTexture_->height(),
                                        drawableSize_->first, drawableSize_->second);
}

std::vector<PreviewController::ActiveVideo> PreviewController::activeVideos(int64_t time) const {
  std::vector<ActiveVideo> out;
  if (!project_ || !snapshot_) return out;
  const std::vector<ZtLayer> layers = project_->evaluate(time);
  const auto scale = composeScale(layers);
  for (const ZtLayer& layer : layers) {
    const auto entry = media_.find(layer.asset_index);
    if (entry == media_.end() || entry->second.kind != ExportSourceInfo::Kind::video) continue;
    const snapshot::Clip* clip = snapshot_->clip(layer);
    if (!clip) continue;
    out.push_back({clip->id, entry->second.url, layer.source_time, double(clip->speedPct) / 100.0,
                   sourceStep(clip->speedPct), clip->reverse, decodeSettings(layer, entry->second),
                   decodeSettings(layer, entry->second, scale)});
  }
  return out;
}

PreviewPlayer& PreviewController::playerFor(const QString& clipID, const QUrl& url,
                                            const VideoPixelSettings& settings,
                                            const VideoPixelSettings& converting) {
  const int64_t wanted = settings.width ? *settings.width : std::numeric_limits<int64_t>::max();
  auto& slot = players_[clipID];
  if (!slot || slot->decodeWidth() < wanted) {
    // A larger size than the current decode: a new player; a full-width one is never replaced.
    if (slot) slot->pause();
    slot = makePlayer_(url, settings);
  }
  // Made for the canvas's need, a player playing into a smaller view converts only what that shows,
  // and settles at the need again without being replaced.
  slot->convertAt(converting);
  return *slot;
}

PreviewPlayer* PreviewController::player(const QString& clipID) const {
  const auto it = players_.find(clipID);
  return it == players_.end() ? nullptr : it->second.get();
}

void PreviewController::show(int64_t time) {
  playhead_ = time;
  scrubStarted_ = now();
  const std::vector<ActiveVideo> videos = activeVideos(time);
  if (videos.empty()) {
    // A seek still in flight for a clip no longer shown awaits nothing on the canvas.
    seeksAwaited_ = 0;
    forceDraw_ = true;
    markNeedsDisplay();
    return;
  }
  wake(0.5);
  holdForScrub(kScrubBoundSeconds);
  QPointer<PreviewController> self(this);
  const std::optional<double> started = scrubStarted_;
  const uint64_t seekNumber = ++scrubSeeks_;
  seeksAwaited_ = videos.size();
  for (const ActiveVideo& video : videos) {
    PreviewPlayer& player = playerFor(video.clipID, video.url, video.settings, video.converting);
    player.seek(video.sourceTime, [self, started, seekNumber] {
      if (!self) return;
      if (self->scrubSeeks_ == seekNumber) {
        self->holdForScrub(kScrubLingerSeconds);
        if (self->seeksAwaited_ > 0) --self->seeksAwaited_;
      }
      if (started && self->scrubStarted_ == started)
        self->stats_.scrubSeekMs.push_back((self->now() - *started) * 1000);
      self->pendingFrames_ = 30;
      self->wake(0.3);
      if (!self->isPlaying_ && self->view_) self->view_->drawNow();
    });
  }
}

void PreviewController::holdForScrub(double seconds) {
  if (!scrubbing_) scrubbing_.emplace();
  scrubRelease_.start(std::chrono::milliseconds(int64_t(seconds * 1000)));
}

void PreviewController::setSourceClip(const std::optional<QString>& clipID) {
  sourceClip_ = clipID;
  forceDraw_ = true;
  // The source view may want a larger decode, from a new player that a paused preview must seek.
  if (clipID && !isPlaying_) show(playhead_);
  markNeedsDisplay();
}

void PreviewController::setGifSession(std::shared_ptr<PreviewQuantizer> session) {
  gifSession_ = std::move(session);
  forceDraw_ = true;
  markNeedsDisplay();
}

void PreviewController::draw() {
  if (!device_ || !composer_ || !canvasTexture_ || !project_ || !snapshot_) return;
  int64_t time = playhead_;
  bool isNew = false;
  if (isPlaying_) {
    const auto step = advanceClock();
    if (!step) return;
    std::tie(time, isNew) = *step;
    // A stale frame's redraw waits for the picture in hand: composing the same frame again and again
    // would only take the cores the decoding needs.
    if (!isNew && composing()) return;
  }
  const std::vector<ZtLayer> layers = project_->evaluate(time);
  Gathered gathered = gatherSources(layers);
  composer_->letGo(std::exchange(gathered.letGo, {}));
  if (isPlaying_) {
    playbackStale_ = gathered.anyVideoStale;
    std::set<QString> visible;
    for (const ZtLayer& layer : layers) {
      if (const snapshot::Clip* clip = snapshot_->clip(layer)) visible.insert(clip->id);
    }
    for (auto& [clipID, player] : players_) {
      if (!visible.count(clipID) && player->rate() != 0) player->pause();
    }
    // A stale frame is drawn again only once a video has a new frame for it: the same picture again
    // would take the cores the late player needs to catch up.
    if (isNew || gathered.anyVideoChanged) present(layers, std::move(gathered), time, isNew);
  } else if (shouldPresentPaused(gathered)) {
    present(layers, std::move(gathered), time, false);
  }
}

int64_t PreviewController::sourceStep(int64_t speedPct) const {
  // Output frames lie on the grid of frameFlicks_ whatever the playback speed, and a clip's source
  // time moves speedPct/100 as far, rounded: in whole steps only when that product is whole.
  int64_t scaled = 0;
  if (speedPct <= 0 || __builtin_mul_overflow(frameFlicks_, speedPct, &scaled) || scaled % 100) return 0;
  return scaled / 100;
}

PreviewController::Gathered PreviewController::gatherSources(const std::vector<ZtLayer>& layers) {
  Gathered out;
  const auto scale = composeScale(layers);
  for (size_t i = 0; i < layers.size(); ++i) {
    const ZtLayer& layer = layers[i];
    LayerSources::Resolved resolved = LayerSources::resolve(layer, *snapshot_, media_, *device_);
    if (resolved.kind == LayerSources::Resolved::Case::ready) {
      out.sources.emplace(uint32_t(i), std::move(resolved.source));
      continue;
    }
    if (resolved.kind == LayerSources::Resolved::Case::missing) continue;
    const ExportSourceInfo& info = resolved.video;
    const snapshot::Clip* clip = snapshot_->clip(layer);
    if (!clip) continue;
    PreviewPlayer& player =
        playerFor(clip->id, info.url, decodeSettings(layer, info), decodeSettings(layer, info, scale));
    const int64_t wanted = layer.source_time;
    const int64_t before = player.lastTime();
    if (isPlaying_ && (clip->reverse || shuttleRate_ < 0)) {
      player.seek(wanted, {});
    } else if (isPlaying_) {
      player.expectStep(sourceStep(clip->speedPct));
      const double expected = float(shuttleRate_ * (outputSpeed_ * double(clip->speedPct) / 100.0));
      if (!(player.rate() == expected && std::llabs(player.currentTime() - wanted) <= kDriftFlicks)) {
        ++stats_.driftSeeks;
        QPointer<PreviewController> self(this);
        const QString clipID = clip->id;
        PreviewPlayer* seeking = &player;
        player.seek(wanted, [self, clipID, seeking, expected] {
          // The player is held weakly: it may have been replaced or dropped before the landing. A
          // landing after a pause leaves the paused player standing.
          if (self && self->isPlaying_ && self->player(clipID) == seeking) seeking->setRate(expected);
        });
      }
    }
    // At the frame's own time, not at the player's, which started when its seek landed and trails
    // it: the video frame the exporter puts at this output frame.
    std::shared_ptr<const PixelBuffer>& held = heldFrames_[clip->id];
    std::shared_ptr<const PixelBuffer> previous = held;
    held = player.buffer(wanted);
    // Another frame is another owner, even where it aliases the same pixels.
    const bool changed = previous.owner_before(held) || held.owner_before(previous);
    out.anyVideoChanged = out.anyVideoChanged || changed;
    if (previous && changed) out.letGo.push_back(std::move(previous));
    if (const auto& buffer = held) {
      if (auto wrapped = device_->texture(buffer)) {
        LayerSource source{wrapped->first, info.rotation, {wrapped->second, buffer}};
        out.sources.emplace(uint32_t(i), std::move(source));
      }
    }
    const bool fresh = player.lastTime() != before;
    out.anyVideoFresh = out.anyVideoFresh || fresh;
    out.allVideosFresh = out.allVideosFresh && fresh;
    if (isPlaying_) {
      const int64_t k = clip->speedPct < 100 ? 1 : clip->speedPct / 100;
      // Stale too while the frame in hand may not be the one at this time: a later one on the way
      // may still start before it.
      if (std::llabs(player.lastTime() - wanted) > frameFlicks_ * k || !player.caughtUp())
        out.anyVideoStale = true;
    }
  }
  return out;
}

void PreviewController::present(const std::vector<ZtLayer>& layers, Gathered gathered, int64_t time,
                                bool isNew) {
  if (!device_ || !composer_ || !canvasTexture_ || !project_ || !snapshot_ || !view_) return;
  std::shared_ptr<PreviewDrawable> drawable = view_->currentDrawable();
  if (!drawable) return;
  drawableSize_ = std::pair{drawable->texture().width(), drawable->texture().height()};

  PreviewComposer::Frame frame;
  frame.layers = layers;
  frame.snapshot = composing_;
  frame.project = project_;
  frame.time = time;
  frame.background = background_;
  frame.canvasWidth = canvasTexture_->width();
  frame.canvasHeight = canvasTexture_->height();
  frame.drawable = std::move(drawable);
  frame.newFrames = isNew ? 1 : 0;
  // Paused, the picture is the canvas at its own size (the snapshot's, the exporter's); pausing
  // draws it again so.
  frame.atDrawableSize = isPlaying_;
  if (sourceClip_) {
    for (size_t i = 0; i < layers.size(); ++i) {
      const snapshot::Clip* clip = snapshot_->clip(layers[i]);
      if (clip && clip->id == *sourceClip_ && gathered.sources.count(uint32_t(i)))
        frame.sourceLayer = uint32_t(i);
    }
  } else {
    // The source view keeps its own colours even when its clip is not shown.
    frame.gifSession = gifSession_;
  }

  QPointer<PreviewController> self(this);
  if (gathered.allVideosFresh && onFirstFrame_) {
    frame.presented.push_back([self](double presented) {
      if (!self || !self->onFirstFrame_) return;
      const auto told = std::exchange(self->onFirstFrame_, {});
      told(presented > 0 ? presented : self->now());
    });
  }
  if (!isPlaying_ && gathered.allVideosFresh && scrubStarted_) {
    const double started = *std::exchange(scrubStarted_, std::nullopt);
    frame.scrubStarted = started;
    frame.presented.push_back([self, started](double presented) {
      if (!self) return;
      self->stats_.scrubLatenciesMs.push_back(((presented > 0 ? presented : self->now()) - started) * 1000);
    });
  }
  frame.sources = std::move(gathered.sources);
  composer_->submit(std::move(frame));
  if (!isPlaying_) settleAfterPresent();
}

void PreviewController::composed(PreviewComposer::Composed composed) {
  PreviewComposer::Frame& frame = composed.frame;
  stats_.framesDrawn += frame.newFrames;
  stats_.skippedFrames += frame.replacedFrames;
  if (frame.scrubStarted) stats_.scrubReadyMs.push_back((now() - *frame.scrubStarted) * 1000);
  if (composed.shown.isNull()) return;
  // The picture shown before is read no more: the composer draws into it again.
  if (lastShown_) composer_->recycle(std::move(*lastShown_));
  lastShown_ = composed.shown;
  for (auto& handler : frame.presented) frame.drawable->addPresentedHandler(std::move(handler));
  frame.drawable->present();
}

bool PreviewController::pictureDue() const {
  if (composing()) return true;
  // Playing, a new picture is always on its way; only the one in the composer is waited for.
  if (isPlaying_) return false;
  // Until the newest seek lands, the canvas shows the frames of an earlier time, or none; after it,
  // the draws that wait for its fresh frames present the picture at the playhead.
  return seeksAwaited_ > 0 || pendingFrames_ > 0;
}

std::optional<QImage> PreviewController::snapshotCanvas() const {
  if (!device_) return std::nullopt;
  const std::optional<Texture>& picture = lastShown_ ? lastShown_ : canvasTexture_;
  if (!picture || picture->isNull()) return std::nullopt;
  QImage image(picture->width(), picture->height(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < picture->height(); ++y)
    std::memcpy(image.scanLine(y), picture->row(y), size_t(picture->width()) * 4);
  image.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return image;
}

}  // namespace zoetra
