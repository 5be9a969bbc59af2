// ThumbnailCache: requests, the background loop and publication on the main thread.
#include "Media/ThumbnailCache.h"

#include <QPointer>
#include <QThreadPool>
#include <cmath>

#include "Base/PlaybackGate.h"
#include "Base/PoolTask.h"
#include "Base/ProcessPool.h"
#include "Engine/EngineError.h"

namespace zoetra {

ThumbnailCache::ThumbnailCache(QObject* parent) : ThumbnailCache(openMovieThumbnailMaker, parent) {}

ThumbnailCache::ThumbnailCache(ThumbnailFrameMakerFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

// A running request holds the cache only weakly and publishes nothing more; it stops before its
// next frame, or at once if it waits for playback to pause.
ThumbnailCache::~ThumbnailCache() { cancel(); }

void ThumbnailCache::cancel() {
  if (!cancel_) return;
  cancel_->store(true);
  cancel_.reset();
  PlaybackGate::wake();
}

QThreadPool& ThumbnailCache::pool() {
  // Requests may outlive every cache.
  static QThreadPool* const pool = makeProcessPool(2, QThread::LowPriority, QueuedAtExit::drop);
  return *pool;
}

std::vector<double> ThumbnailCache::requestTimes(int64_t duration, int count) {
  std::vector<double> times;
  if (count < 1 || duration < 1) return times;
  const double seconds = Flicks::seconds(duration);
  times.reserve(size_t(count));
  for (int i = 0; i < count; ++i) times.push_back(std::round(seconds * (i + 0.5) / count * 600) / 600);
  return times;
}

void ThumbnailCache::load(const QUrl& url, int64_t duration, int count, double height) {
  const int g = ++generation_;
  cancel();
  images_.clear();
  emit imagesChanged(-1);
  if (count < 1 || duration < 1) return;

  auto cancel = std::make_shared<std::atomic_bool>(false);
  cancel_ = cancel;
  const QSize maximum(int(std::lround(4 * height)), int(std::lround(2 * height)));
  QPointer<ThumbnailCache> self(this);
  runOnPool(&pool(), [factory = factory_, path = url.toLocalFile(), times = requestTimes(duration, count),
                      maximum, g, self, cancel] {
    if (cancel->load()) return;
    const std::unique_ptr<ThumbnailFrameMaker> maker = factory(path, maximum);
    if (!maker) return;
    maker->yieldToPlayback([cancel] { return cancel->load(); });
    for (int index = 0; index < int(times.size()); ++index) {
      // Each frame decodes up to seconds of full-size movie: a playing preview would lose frames
      // to it on few cores, so the strip waits for playback to pause before each one.
      if (!PlaybackGate::waitUntilIdle([&cancel] { return cancel->load(); })) return;
      std::optional<QImage> image = maker->frame(index, times[size_t(index)]);
      if (!image || image->isNull()) continue;
      // Posted to the main thread, not to the cache, which may be gone by then; the cache itself
      // is looked at only there.
      postToMainThread([self, g, index, image = std::move(*image)]() mutable {
        if (self) self->publish(g, index, std::move(image));
      });
    }
  });
}

void ThumbnailCache::publish(int generation, int index, QImage image) {
  if (generation != generation_) return;
  images_.insert(index, std::move(image));
  emit imagesChanged(index);
}

}  // namespace zoetra
