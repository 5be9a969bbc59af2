// StickerThumbnails: the process's small pictures of sticker files, made off the main thread and
// kept by file URL, the least recently used going first.
#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QThreadPool>
#include <QUrl>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zoetra {

// Safe from any thread: one mutex guards the map and its order, and decoding happens outside it.
// Requests are not merged: two misses of one URL decode twice and the later store wins. A file
// that gives no picture is not kept, so the next request tries it again.
class StickerThumbnails {
 public:
  static constexpr int longestSide = 160;
  static constexpr std::size_t defaultCapacity = 2000;

  // Made on first use and never destroyed: tiles of any window ask it until the process ends.
  static StickerThumbnails& shared();

  // With a pool of its own, which its destructor waits for.
  explicit StickerThumbnails(std::size_t capacity = defaultCapacity);
  // Decoding on `pool`, which outlives it.
  StickerThumbnails(std::size_t capacity, QThreadPool& pool);
  ~StickerThumbnails();
  StickerThumbnails(const StickerThumbnails&) = delete;
  StickerThumbnails& operator=(const StickerThumbnails&) = delete;

  // The kept picture, which counts as a use; none on a miss.
  std::optional<QImage> cached(const QUrl& url);
  // A kept picture as a finished future; on a miss the file's first frame, upright and at most
  // `longestSide` pixels on its longer side, decoded on a low-priority pool of its own.
  QFuture<std::optional<QImage>> thumbnail(const QUrl& url);
  // The same on the calling thread.
  std::optional<QImage> load(const QUrl& url);
  // Keeps `image` as the newest entry, dropping the least recently used beyond the capacity.
  void store(const QUrl& url, const QImage& image);
  // Forgets the URL's picture, also one whose decode is under way: a file that takes the URL
  // later must not show the old picture.
  void evict(const QUrl& url);
  std::size_t count() const;
  std::size_t capacity() const { return capacity_; }

 private:
  using Entry = std::pair<QUrl, QImage>;
  // Keeps a decoded picture unless the URL was evicted since the decode began.
  void storeDecoded(const QUrl& url, const QImage& image, std::uint64_t generation);
  void storeLocked(const QUrl& url, const QImage& image);
  std::uint64_t generation(const QUrl& url) const;

  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  QHash<QUrl, std::list<Entry>::iterator> entries_;
  QHash<QUrl, std::uint64_t> evictions_;  // how often each URL was evicted
  std::unique_ptr<QThreadPool> ownPool_;  // waited for as it goes
  QThreadPool* pool_;
};

}  // namespace zoetra
