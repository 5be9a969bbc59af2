// PreviewView and PreviewDrawable: what the preview controller asks of the view it draws into;
// PreviewPlayer: what it asks of a video clip's source.
#pragma once

#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

#include "Media/Texture.h"
#include "Media/VideoPixelSettings.h"

namespace zoetra {

class PixelBuffer;

// One picture handed to the screen: a bgra8Srgb target of the view's size in device pixels. Made and
// presented on the main thread; its texture is drawn into on the preview's composing thread, between
// the two, and the view may show those very pixels.
class PreviewDrawable {
 public:
  virtual ~PreviewDrawable() = default;
  virtual const Texture& texture() const = 0;
  // Runs on the main thread once the picture is on screen, with the host time (seconds) it got
  // there, or 0 when the view cannot tell.
  virtual void addPresentedHandler(std::function<void(double)> handler) = 0;
  // Hands the picture to the screen.
  virtual void present() = 0;
};

// A view that draws on request: paused or continuous at a preferred rate, and, while paused,
// drawing when marked as needing display. Main thread only. The view calls its delegate's draw
// for each picture and resized when its drawable size changes.
class PreviewView {
 public:
  struct Delegate {
    std::function<void()> draw;
    std::function<void()> resized;
    // The view is going away: the delegate forgets it.
    std::function<void()> gone;
  };

  virtual ~PreviewView() = default;

  virtual bool isPaused() const = 0;
  virtual void setPaused(bool paused) = 0;
  // On: draws only when marked as needing display; off: draws at the preferred rate while unpaused.
  virtual bool drawsOnDemand() const = 0;
  virtual void setDrawsOnDemand(bool onDemand) = 0;
  virtual int preferredFramesPerSecond() const = 0;
  virtual void setPreferredFramesPerSecond(int rate) = 0;
  // The refresh rate of the view's screen; 60 without one.
  virtual int maximumFramesPerSecond() const = 0;
  // Schedules one draw.
  virtual void setNeedsDisplay() = 0;
  // Draws at once.
  virtual void drawNow() = 0;
  // The picture to draw into; null when none can be had (no size, no memory).
  virtual std::shared_ptr<PreviewDrawable> currentDrawable() = 0;
  virtual void setDelegate(Delegate delegate) = 0;
};

// One video clip's frames for the preview. Main thread only; seek completions arrive there.
class PreviewPlayer {
 public:
  virtual ~PreviewPlayer() = default;
  // Coalescing exact seek; see VideoPreviewSource::seek.
  virtual void seek(int64_t time, std::function<void()> completion) = 0;
  virtual std::shared_ptr<const PixelBuffer> buffer(int64_t itemTime) = 0;
  // See VideoPreviewSource::expectStep, expectPlay and framesAhead.
  virtual void expectStep(int64_t step) = 0;
  virtual void expectPlay() = 0;
  virtual size_t framesAhead(size_t most) const = 0;
  // See VideoPreviewSource::convertAt.
  virtual void convertAt(const VideoPixelSettings& settings) = 0;
  virtual int64_t currentTime() const = 0;
  virtual void setRate(double rate) = 0;
  virtual double rate() const = 0;
  virtual int64_t lastTime() const = 0;
  // Whether the buffer handed out last is known to be the frame on screen at lastTime().
  virtual bool caughtUp() const = 0;
  // The width of the settings the player was made with; the largest value for full width.
  virtual int64_t decodeWidth() const = 0;
  void pause() { setRate(0); }

  using Factory = std::function<std::unique_ptr<PreviewPlayer>(const QUrl&, const VideoPixelSettings&)>;
  // Players over VideoPreviewSource.
  static Factory videoSources();
};

}  // namespace zoetra
