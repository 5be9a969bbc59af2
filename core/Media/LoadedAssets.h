// LoadedAssets: the process-wide cache of probed movies, shared by the loaders and the preview.
#pragma once

#include <QString>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "Media/MovieInfo.h"

namespace zoetra {

// Keeps the most recent probe results, newest first, keyed by path and modification time in
// nanoseconds, so a file changed on disk is probed again on its next use. Results are immutable and
// shared; each frame reader still opens its own demuxer. Thread-safe: one lock guards the list and
// is never held while the disk is read.
class LoadedAssets {
 public:
  explicit LoadedAssets(size_t capacity = 4) : capacity_(capacity) {}

  // The process's cache (4 entries).
  static LoadedAssets& shared();

  // The probe of `path`, reused while the file is unchanged. Throws what MovieInfo::probe throws;
  // failures are not kept. A hit does not move its entry.
  std::shared_ptr<const MovieInfo> asset(const QString& path);

 private:
  struct Entry {
    QString path;
    std::optional<int64_t> mtimeNs;  // absent when the file could not be examined
    std::shared_ptr<const MovieInfo> info;
  };

  size_t capacity_;
  std::mutex lock_;
  std::list<Entry> entries_;
};

}  // namespace zoetra
