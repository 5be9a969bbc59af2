// LoadedAssets: lookup, probe outside the lock, insert at the front.
#include "Media/LoadedAssets.h"

#include <sys/stat.h>

#include <QFile>

namespace zoetra {

namespace {

std::optional<int64_t> modificationNs(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

LoadedAssets& LoadedAssets::shared() {
  static LoadedAssets cache(4);
  return cache;
}

std::shared_ptr<const MovieInfo> LoadedAssets::asset(const QString& path) {
  const std::optional<int64_t> mtime = modificationNs(path);
  {
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_) {
      if (e.path == path && e.mtimeNs == mtime) return e.info;
    }
  }
  // Probing reads the file: done without the lock so other files' lookups are not held up.
  auto info = std::make_shared<const MovieInfo>(MovieInfo::probe(path));
  std::lock_guard guard(lock_);
  entries_.remove_if([&](const Entry& e) { return e.path == path; });
  entries_.push_front({path, mtime, info});
  while (entries_.size() > capacity_) entries_.pop_back();
  return info;
}

}  // namespace zoetra
