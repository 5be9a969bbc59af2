// The thumbnail cache of the sticker tiles: a least-recently-used map under one mutex, and the
// decodes on a pool of low-priority threads.
#include "Views/Overlays/StickerThumbnails.h"

#include <QtConcurrent/QtConcurrentRun>

#include "Base/ProcessPool.h"
#include "Media/ImageSource.h"

namespace zoetra {

StickerThumbnails& StickerThumbnails::shared() {
  // Leaked on purpose, and decoding on a process pool: a decode still running while the process's
  // static objects are destroyed would crash the exit, so that pool is drained when the
  // application object goes.
  static StickerThumbnails* thumbnails =
      new StickerThumbnails(defaultCapacity, *makeProcessPool(std::max(1, QThread::idealThreadCount() / 2),
                                                              QThread::LowPriority, QueuedAtExit::drop));
  return *thumbnails;
}

StickerThumbnails::StickerThumbnails(std::size_t capacity)
    : capacity_(capacity), ownPool_(std::make_unique<QThreadPool>()), pool_(ownPool_.get()) {
  pool_->setThreadPriority(QThread::LowPriority);
  pool_->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

StickerThumbnails::StickerThumbnails(std::size_t capacity, QThreadPool& pool)
    : capacity_(capacity), pool_(&pool) {}

// A pool of its own is waited for before the map its decodes store into goes.
StickerThumbnails::~StickerThumbnails() {
  if (ownPool_) ownPool_->waitForDone();
}

std::optional<QImage> StickerThumbnails::cached(const QUrl& url) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.constFind(url);
  if (found == entries_.cend()) return std::nullopt;
  order_.splice(order_.begin(), order_, *found);
  return order_.front().second;
}

QFuture<std::optional<QImage>> StickerThumbnails::thumbnail(const QUrl& url) {
  if (std::optional<QImage> hit = cached(url)) return QtFuture::makeReadyFuture(std::move(hit));
  return QtConcurrent::run(pool_, [this, url] { return load(url); });
}

std::optional<QImage> StickerThumbnails::load(const QUrl& url) {
  if (std::optional<QImage> hit = cached(url)) return hit;
  const std::uint64_t before = generation(url);
  std::optional<QImage> image = ImageSource::decodeThumbnailFile(url.toLocalFile(), longestSide);
  if (image) storeDecoded(url, *image, before);
  return image;
}

void StickerThumbnails::store(const QUrl& url, const QImage& image) {
  const std::lock_guard lock(mutex_);
  storeLocked(url, image);
}

void StickerThumbnails::storeLocked(const QUrl& url, const QImage& image) {
  if (const auto found = entries_.constFind(url); found != entries_.cend()) order_.erase(*found);
  order_.emplace_front(url, image);
  entries_.insert(url, order_.begin());
  while (order_.size() > capacity_) {
    entries_.remove(order_.back().first);
    order_.pop_back();
  }
}

void StickerThumbnails::storeDecoded(const QUrl& url, const QImage& image, std::uint64_t before) {
  const std::lock_guard lock(mutex_);
  if (evictions_.value(url, 0) == before) storeLocked(url, image);
}

std::uint64_t StickerThumbnails::generation(const QUrl& url) const {
  const std::lock_guard lock(mutex_);
  return evictions_.value(url, 0);
}

void StickerThumbnails::evict(const QUrl& url) {
  const std::lock_guard lock(mutex_);
  ++evictions_[url];
  if (const auto found = entries_.constFind(url); found != entries_.cend()) {
    order_.erase(*found);
    entries_.erase(found);
  }
}

std::size_t StickerThumbnails::count() const {
  const std::lock_guard lock(mutex_);
  return order_.size();
}

}  // namespace zoetra
