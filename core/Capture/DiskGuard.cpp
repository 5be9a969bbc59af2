// The free-space probe.
#include "Capture/DiskGuard.h"

#include <sys/statvfs.h>

#include <QFile>
#include <limits>

namespace zoetra::DiskGuard {

std::optional<std::int64_t> freeBytes(const QString& path) {
  struct statvfs info {};
  if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t blocks = info.f_bavail;
  const std::uint64_t blockSize = info.f_frsize;
  if (blockSize != 0 && blocks > most / blockSize) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * blockSize);
}

bool shouldStop(std::optional<std::int64_t> freeBytes) { return freeBytes && *freeBytes < minimumFree; }

}  // namespace zoetra::DiskGuard
