// PreviewController: the document preview, composing the project at the playhead into its view,
// with the playback clock, draw pacing, the source view, the GIF look and the canvas snapshot.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/PlaybackGate.h"
#include "Export/PreviewQuantizer.h"
#include "Playback/DocumentPreview.h"
#include "Playback/PlaybackStats.h"
#include "Playback/PreviewComposer.h"
#include "Playback/PreviewView.h"
#include "Render/Compositor.h"
#include "Render/RenderDevice.h"

namespace zoetra {

// One per document model, made and used on the main thread, which only gathers each picture's
// sources; a PreviewComposer composes it and hands it back finished. Times are flicks, host times
// seconds of the injected monotonic clock.
class PreviewController : public QObject, public DocumentPreview {
 public:
  // The (width, height) in pixels a layer's source is drawn at.
  using DecodeNeed = std::function<std::pair<double, double>(const ProjectSnapshot&, const ZtLayer&)>;

  struct Options {
    // Monotonic host seconds; a steady clock by default.
    std::function<double()> hostTime;
    // Video sources of clips; VideoPreviewSource by default.
    PreviewPlayer::Factory players;
    // FrameRenderer::decodeNeed by default.
    DecodeNeed decodeNeed;
    // The render device or why there is none; the process's by default.
    std::optional<RenderDevice::Shared> device;
  };

  static constexpr int64_t flicksPerSecond = 705'600'000;

  explicit PreviewController(Options options = {});
  ~PreviewController() override;

  // Adopts a view (or none): paused, drawing on demand, this controller as its delegate. The view
  // attaches none before it goes.
  void attach(PreviewView* view);

  // DocumentPreview.
  void configure(std::shared_ptr<EngineProject> project, const ProjectSnapshot& snapshot,
                 const std::map<std::uint32_t, ExportSourceInfo>& media) override;
  void show(int64_t time) override;
  void play() override;
  void pause() override;
  double shuttleRate() const override { return shuttleRate_; }
  void setShuttleRate(double rate) override;
  void setSourceClip(const std::optional<QString>& clipID) override;
  void setOnPlaybackTime(std::function<void(int64_t)> onPlaybackTime) override {
    onPlaybackTime_ = std::move(onPlaybackTime);
  }

  bool isPlaying() const { return isPlaying_; }
  // Now on the host clock the first-frame time and the scrub latencies are measured on.
  double hostTime() const { return hostTime_(); }
  int64_t playhead() const { return playhead_; }
  const PlaybackStats& stats() const { return stats_; }
  void resetStats() { stats_ = {}; }
  // Told once, then cleared, with the host time at which a frame whose videos were all fresh
  // reached the screen.
  void setOnFirstFrame(std::function<void(double)> onFirstFrame) { onFirstFrame_ = std::move(onFirstFrame); }
  const std::optional<QString>& sourceClip() const { return sourceClip_; }
  const std::shared_ptr<PreviewQuantizer>& gifSession() const { return gifSession_; }
  void setGifSession(std::shared_ptr<PreviewQuantizer> session) override;
  const std::optional<RenderDevice::Failure>& failure() const { return failure_; }

  // A copy of the picture presented last (the canvas, the source view or the GIF look), or of the
  // canvas before any presentation; nothing without a device or a canvas. ARGB32 premultiplied.
  std::optional<QImage> snapshotCanvas() const override;

  // For tests.
  int64_t frameFlicks() const { return frameFlicks_; }
  std::pair<int64_t, int64_t> playRange() const { return playRange_; }
  const std::optional<Texture>& canvasTexture() const { return canvasTexture_; }
  PreviewPlayer* player(const QString& clipID) const;
  size_t playerCount() const { return players_.size(); }
  // A picture handed to the composing thread and not yet shown.
  bool composing() const override { return composer_ && composer_->busy(); }
  bool pictureDue() const override;

 private:
  struct ActiveVideo {
    QString clipID;
    QUrl url;
    int64_t sourceTime = 0;
    double speed = 1;
    int64_t step = 0;  // sourceStep
    bool reverse = false;
    // The player's settings, at the canvas's need, and the size it converts at now.
    VideoPixelSettings settings;
    VideoPixelSettings converting;
  };
  struct Gathered {
    std::unordered_map<uint32_t, LayerSource> sources;
    bool allVideosFresh = true;
    bool anyVideoFresh = false;
    bool anyVideoStale = false;
    // A video handed out another frame than it did for the picture before.
    bool anyVideoChanged = false;
    // Video frames handed out before, which the composing thread lets go of.
    std::vector<std::shared_ptr<const void>> letGo;
  };

  double now() const { return hostTime_(); }
  std::vector<ActiveVideo> activeVideos(int64_t time) const;
  // With `scale`, for the layer as composed on a canvas scaled so.
  VideoPixelSettings decodeSettings(const ZtLayer& layer, const ExportSourceInfo& info,
                                    std::optional<std::pair<double, double>> scale = std::nullopt) const;
  // The scale the composer draws `layers` at now when that is not the canvas's own size: playing into
  // a smaller view without effects or the GIF look.
  std::optional<std::pair<double, double>> composeScale(const std::vector<ZtLayer>& layers) const;
  // The clip's player, made for `settings` and converting at `converting`.
  PreviewPlayer& playerFor(const QString& clipID, const QUrl& url, const VideoPixelSettings& settings,
                           const VideoPixelSettings& converting);
  void draw();
  void resized();
  Gathered gatherSources(const std::vector<ZtLayer>& layers);
  // The source-time step of a clip at `speedPct` between two output frames while playing forwards,
  // when every gap between the times played is a whole number of it; else 0.
  int64_t sourceStep(int64_t speedPct) const;
  // Hands the picture at `time` to the composer; `isNew` when it is a new frame of playback.
  void present(const std::vector<ZtLayer>& layers, Gathered gathered, int64_t time, bool isNew);
  // The composer's finished picture, on the main thread: counted, kept for the snapshot, shown.
  void composed(PreviewComposer::Composed composed);

  // The clock and pacing.
  // With `preroll`, the clock waits for the landings of the players it seeks, or a bound.
  void startClock(int64_t at, bool preroll = false);
  void endPreroll(double startedAt);
  // Whether the pre-roll's players have landed and have the first output frames in hand.
  bool prerollFilled() const;
  std::optional<std::pair<int64_t, bool>> advanceClock();
  void wake(double seconds);
  bool shouldPresentPaused(const Gathered& gathered);
  void settleAfterPresent();
  void markNeedsDisplay();
  void holdForScrub(double seconds);

  std::function<double()> hostTime_;
  PreviewPlayer::Factory makePlayer_;
  DecodeNeed decodeNeed_;

  std::optional<RenderDevice::Failure> failure_;
  std::shared_ptr<RenderDevice> device_;
  std::unique_ptr<PreviewComposer> composer_;
  PreviewView* view_ = nullptr;
  std::optional<Texture> canvasTexture_;
  // The size of the drawable presented last.
  std::optional<std::pair<int, int>> drawableSize_;
  std::shared_ptr<EngineProject> project_;
  std::optional<ProjectSnapshot> snapshot_;
  // The same, shared with the composing thread.
  std::shared_ptr<const ProjectSnapshot> composing_;
  std::map<uint32_t, ExportSourceInfo> media_;
  std::map<QString, std::unique_ptr<PreviewPlayer>> players_;
  // The video frame each clip's player handed out last, so that the player's letting go of it as it
  // hands out the next one is never the last: a frame's memory can take milliseconds to go back to
  // the system, and the composing thread lets go of it instead.
  std::map<QString, std::shared_ptr<const PixelBuffer>> heldFrames_;
  std::array<float, 4> background_{0, 0, 0, 1};
  int pendingFrames_ = 0;
  bool forceDraw_ = true;
  double awakeUntil_ = 0;
  int64_t playhead_ = 0;
  std::function<void(int64_t)> onPlaybackTime_;
  std::function<void(double)> onFirstFrame_;
  bool isPlaying_ = false;
  // Held while playing: background movie decoding (the timeline's strips) waits meanwhile.
  std::optional<PlaybackGate::Playing> playing_;
  // Held from a scrub's seek until shortly after the newest one lands, so the gesture's next seeks
  // find the cores free too; a seek that never lands lets go at a bound.
  std::optional<PlaybackGate::Playing> scrubbing_;
  QTimer scrubRelease_;
  uint64_t scrubSeeks_ = 0;
  // The players whose seek for the newest of those has not landed yet.
  size_t seeksAwaited_ = 0;
  PlaybackStats stats_;
  std::shared_ptr<PreviewQuantizer> gifSession_;
  std::optional<QString> sourceClip_;
  std::optional<Texture> lastShown_;
  std::pair<int64_t, int64_t> playRange_{0, 0};
  int64_t frameFlicks_ = 58'800'000;
  double outputSpeed_ = 1;
  double shuttleRate_ = 1;
  std::optional<std::pair<double, int64_t>> clock_;
  // Playback that has not started its clock yet: the time it starts at, the host time past which it
  // starts anyway, the clips whose players have not landed, those whose players play forwards and
  // fill up first, and the rates to set once it starts.
  struct Preroll {
    int64_t at = 0;
    double until = 0;
    std::set<QString> waiting;
    std::set<QString> filling;
    std::vector<std::function<void()>> starts;
  };
  std::optional<Preroll> preroll_;
  std::optional<double> scrubStarted_;
  std::optional<int64_t> lastPlayedTime_;
  bool playbackStale_ = false;
};

}  // namespace zoetra
