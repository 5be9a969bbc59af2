// PreviewComposer: the composing thread, its reusable targets, and the hand-over to the main thread.
#include "Playback/PreviewComposer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "Base/ThreadPriority.h"
#include "Engine/EngineProject.h"
#include "Playback/ThreadReaper.h"
#include "Render/CommandBuffer.h"
#include "Render/LayerEffects.h"
#include "Render/RenderDevice.h"

namespace zoetra {

namespace {

// Pictures kept to draw into again: the canvas and one more (the one the canvas was quantised into,
// or the source view's).
constexpr size_t kSpares = 2;

}  // namespace

std::optional<std::pair<double, double>> PreviewComposer::drawableScale(int canvasWidth, int canvasHeight,
                                                                        int drawableWidth,
                                                                        int drawableHeight) {
  if (drawableWidth <= 0 || drawableHeight <= 0 || drawableWidth >= canvasWidth ||
      drawableHeight >= canvasHeight)
    return std::nullopt;
  return std::pair{double(drawableWidth) / canvasWidth, double(drawableHeight) / canvasHeight};
}

// The placement and clip, which are in canvas pixels.
ZtLayer PreviewComposer::scaledLayer(const ZtLayer& layer, double sx, double sy) {
  ZtLayer scaled = layer;
  float* t = scaled.transform;  // x = a u + c v + tx, y = b u + d v + ty
  for (int k : {0, 2, 4}) t[k] = float(t[k] * sx);
  for (int k : {1, 3, 5}) t[k] = float(t[k] * sy);
  scaled.mask[0] = float(scaled.mask[0] * sx);
  scaled.mask[2] = float(scaled.mask[2] * sx);
  scaled.mask[1] = float(scaled.mask[1] * sy);
  scaled.mask[3] = float(scaled.mask[3] * sy);
  return scaled;
}

struct PreviewComposer::Worker {
  Worker(std::shared_ptr<RenderDevice> device, std::weak_ptr<Anchor> anchor,
         std::function<void()> afterTelling)
      : device(std::move(device)),
        anchor(std::move(anchor)),
        afterTelling(std::move(afterTelling)),
        compositor(this->device),
        reducer(this->device) {}

  void run() {
    lowerThisThread(WorkPriority::preview);
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || pending || !leaving.empty(); });
      if (stopping) return;
      std::vector<std::shared_ptr<const void>> dropping;
      dropping.swap(leaving);
      std::optional<Frame> frame = std::exchange(pending, std::nullopt);
      lock.unlock();
      dropping.clear();
      if (!frame) {
        lock.lock();
        continue;
      }
      Composed composed = compose(std::move(*frame));
      lock.lock();
      if (stopping) return;
      // The picture goes back through `done`, under the lock, so the main thread's reading of its
      // pixels follows their drawing; the posted call only tells it to look.
      done.push_back(std::move(composed));
      if (done.size() > 1) continue;  // a call is on its way already
      lock.unlock();
      tellMain();
      lock.lock();
    }
  }

  // Outside `mutex`: the main thread, woken by the call, takes that lock at once, and had this
  // thread still held it, the main thread would wait for this one's next turn, behind every thread
  // of its priority. `telling` keeps the call from outliving the composer's release.
  void tellMain() {
    {
      std::lock_guard hold(tellingMutex);
      if (!telling) return;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak = anchor] {
            if (const std::shared_ptr<Anchor> held = weak.lock()) held->composer->collect();
          },
          Qt::QueuedConnection);
    }
    if (afterTelling) afterTelling();
  }

  Composed compose(Frame frame) {
    Composed out;
    CommandBuffer commands;
    std::optional<Texture> picture;
    if (frame.sourceLayer) picture = sourceView(frame, commands);
    if (!picture) picture = canvas(frame, commands);
    if (picture && frame.gifSession && !frame.sourceLayer) {
      if (auto quantized = quantize(*picture, *frame.gifSession)) {
        keepSpare(std::move(*picture));  // only this thread ever saw the unquantised canvas
        picture = quantized;
      }
    }
    if (picture && frame.drawable) {
      // The reduction to the view's size: the only drawing into the drawable. A picture of that size
      // already is copied as it is.
      const Texture& target = frame.drawable->texture();
      if (picture->width() == target.width() && picture->height() == target.height() &&
          picture->format() == target.format()) {
        for (int y = 0; y < target.height(); ++y)
          std::memcpy(target.mutableRow(y), picture->row(y), size_t(target.width()) * 4);
      } else {
        const std::unordered_map<uint32_t, LayerSource> shown{{0u, LayerSource{*picture, 0, {}}}};
        reducer.encode({quad(target.width(), target.height())}, shown, false, {}, {0, 0, 0, 0}, target,
                       commands);
      }
    }
    commands.commit();
    // The sources (pixel buffers among them) are let go here, off the main thread.
    frame.sources.clear();
    if (picture) out.shown = *picture;
    out.frame = std::move(frame);
    return out;
  }

  // A picture handed back by the main thread when it is of this size, else a new one: a picture
  // handed out may still be read there (the canvas snapshot) until it comes back. Reused, a large
  // canvas costs neither fresh pages to fault in nor unmapping, whose interruptions reach every
  // thread of the process.
  std::optional<Texture> newTarget(int width, int height) {
    {
      std::lock_guard lock(mutex);
      for (auto it = spares.begin(); it != spares.end(); ++it) {
        if (it->width() != width || it->height() != height) continue;
        Texture reused = std::move(*it);
        spares.erase(it);
        return reused;
      }
    }
    return device->makeTarget(width, height, RenderDevice::canvasFormat);
  }

  void keepSpare(Texture picture) {
    std::optional<Texture> dropped;  // released after the lock
    std::lock_guard lock(mutex);
    spares.push_back(std::move(picture));
    // The newest few: a size the preview no longer draws at ages out.
    if (spares.size() > kSpares) {
      dropped = std::move(spares.front());
      spares.erase(spares.begin());
    }
  }

  std::optional<Texture> canvas(const Frame& frame, CommandBuffer& commands) {
    std::map<size_t, LayerEffects> effects;
    if (frame.snapshot) {
      for (size_t i = 0; i < frame.layers.size(); ++i) {
        if (auto found =
                LayerEffects::of(frame.layers[i], *frame.snapshot, frame.project.get(), frame.time, *device))
          effects.emplace(i, std::move(*found));
      }
    }
    int width = frame.canvasWidth, height = frame.canvasHeight;
    const std::vector<ZtLayer>* layers = &frame.layers;
    std::vector<ZtLayer> reduced;
    if (frame.atDrawableSize && frame.drawable && !frame.gifSession && effects.empty()) {
      const Texture& shown = frame.drawable->texture();
      if (const auto scale = drawableScale(width, height, shown.width(), shown.height())) {
        for (const ZtLayer& layer : frame.layers)
          reduced.push_back(scaledLayer(layer, scale->first, scale->second));
        layers = &reduced;
        width = shown.width();
        height = shown.height();
      }
    }
    std::optional<Texture> target = newTarget(width, height);
    if (!target) return std::nullopt;
    compositor.encode(*layers, frame.sources, true, effects, frame.background, *target, commands);
    return target;
  }

  std::optional<Texture> sourceView(const Frame& frame, CommandBuffer& commands) {
    const auto found = frame.sources.find(*frame.sourceLayer);
    if (found == frame.sources.end()) return std::nullopt;
    const LayerSource& source = found->second;
    const bool turned = ((source.rotation % 180) + 180) % 180 != 0;
    const double uprightW = turned ? source.texture.height() : source.texture.width();
    const double uprightH = turned ? source.texture.width() : source.texture.height();
    const int width = int(std::min(uprightW, double(sourceViewWidth)));
    const int height = std::max(int(uprightH * width / uprightW), 1);
    std::optional<Texture> target = newTarget(width, height);
    if (!target) return std::nullopt;
    compositor.encode({quad(width, height)}, {{0u, source}}, false, {}, {0, 0, 0, 1}, *target, commands);
    return target;
  }

  std::optional<Texture> quantize(const Texture& canvas, PreviewQuantizer& session) {
    if (session.width() != canvas.width() || session.height() != canvas.height()) return std::nullopt;
    std::optional<Texture> target = newTarget(canvas.width(), canvas.height());
    if (!target) return std::nullopt;
    const size_t size = size_t(canvas.bytesPerRow()) * size_t(canvas.height());
    if (gifOutput.size() != size) gifOutput.assign(size, 0);
    if (!session.quantize(canvas.row(0), canvas.bytesPerRow(), gifOutput)) return std::nullopt;
    for (int y = 0; y < canvas.height(); ++y)
      std::memcpy(target->mutableRow(y), gifOutput.data() + size_t(y) * size_t(canvas.bytesPerRow()),
                  size_t(canvas.width()) * 4);
    return target;
  }

  const std::shared_ptr<RenderDevice> device;
  const std::weak_ptr<Anchor> anchor;
  const std::function<void()> afterTelling;
  // The composing thread only. A compositor keeps the working sheet of the size it drew last: the
  // reduction to the view has its own, so neither is made anew (a canvas-size float sheet is tens of
  // megabytes, cleared page by page) for every picture.
  Compositor compositor;
  Compositor reducer;
  std::vector<uint8_t> gifOutput;

  std::mutex mutex;
  std::condition_variable wake;
  // Under `mutex`:
  std::optional<Frame> pending;
  std::vector<Composed> done;
  // Pictures nobody reads any more, to draw into again.
  std::vector<Texture> spares;
  // What the main thread hands over to be let go of here.
  std::vector<std::shared_ptr<const void>> leaving;
  bool stopping = false;
  // Cleared by the composer's release, after which the composing thread tells the main thread
  // nothing; never taken by the main thread otherwise.
  std::mutex tellingMutex;
  bool telling = true;

  std::thread thread;
};

PreviewComposer::PreviewComposer(std::shared_ptr<RenderDevice> device, Deliver deliver, Options options)
    : anchor_(std::make_shared<Anchor>(Anchor{this})), deliver_(std::move(deliver)) {
  worker_ = std::make_shared<Worker>(std::move(device), anchor_, std::move(options.afterTelling));
  ThreadReaper::shared();  // made first, so it outlives the thread it may still be joining at exit
  // The thread keeps its worker alive: it may finish a picture after the composer is gone.
  worker_->thread = std::thread([worker = worker_] { worker->run(); });
}

PreviewComposer::~PreviewComposer() {
  anchor_.reset();  // a delivery already queued finds nothing
  std::optional<Frame> waiting;
  std::vector<Composed> finished;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
    // Let go here, on the main thread, like every frame the composing thread does not hold.
    waiting.swap(worker_->pending);
    finished.swap(worker_->done);
  }
  worker_->wake.notify_all();
  {
    // Waits only for a call being posted this instant, never for a picture.
    std::lock_guard hold(worker_->tellingMutex);
    worker_->telling = false;
  }
  // Not joined here: the main thread would wait for the picture being composed.
  ThreadReaper::shared().reap(std::move(worker_->thread));
}

void PreviewComposer::submit(Frame frame) {
  {
    std::lock_guard lock(worker_->mutex);
    if (worker_->pending) {
      // The waiting frame never reaches the screen; whoever waited for it waits for this one.
      Frame& replaced = *worker_->pending;
      frame.presented.insert(frame.presented.begin(), std::make_move_iterator(replaced.presented.begin()),
                             std::make_move_iterator(replaced.presented.end()));
      // A redraw of the same output frame (a stale video's) shows that frame; another one skips it.
      frame.replacedFrames += replaced.replacedFrames;
      (frame.time == replaced.time ? frame.newFrames : frame.replacedFrames) += replaced.newFrames;
      if (!frame.scrubStarted) frame.scrubStarted = replaced.scrubStarted;
      // Its video frames may be held by it alone by now.
      worker_->leaving.push_back(
          std::make_shared<std::unordered_map<uint32_t, LayerSource>>(std::move(replaced.sources)));
    } else {
      ++inFlight_;
    }
    worker_->pending = std::move(frame);
  }
  worker_->wake.notify_all();
}

void PreviewComposer::recycle(Texture picture) {
  if (picture.isNull()) return;
  worker_->keepSpare(std::move(picture));
}

void PreviewComposer::letGo(std::vector<std::shared_ptr<const void>> held) {
  if (held.empty()) return;
  {
    std::lock_guard lock(worker_->mutex);
    for (auto& one : held) worker_->leaving.push_back(std::move(one));
  }
  worker_->wake.notify_all();
}

void PreviewComposer::collect() {
  std::vector<Composed> finished;
  {
    std::lock_guard lock(worker_->mutex);
    finished.swap(worker_->done);
  }
  for (Composed& composed : finished) {
    --inFlight_;
    if (deliver_) deliver_(std::move(composed));
  }
}

}  // namespace zoetra
