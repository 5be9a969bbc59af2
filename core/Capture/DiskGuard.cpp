// The free-space probe.
#include "Capture/DiskGuard.h"

#include <sys/stat.h>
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

QString diskOf(const QString& folder) {
  struct stat root {
  }, inside{};
  // Sending the person to free the startup disk while the recordings go to another one helps
  // nothing; a folder that cannot be asked keeps the usual words.
  if (::stat("/", &root) == 0 && ::stat(QFile::encodeName(folder).constData(), &inside) == 0 &&
      root.st_dev != inside.st_dev)
    return QStringLiteral("the disk that holds \u201c%1\u201d").arg(folder);
  return QStringLiteral("the startup disk");
}

QString refusal(const QString& folder) {
  return QStringLiteral("There is less than 1 GB free on %1. Free some space and try again.")
      .arg(diskOf(folder));
}

QString stopReason(const QString& folder) {
  return QStringLiteral(
             "The recording stopped because there is less than 1 GB free on %1. What was recorded up to then "
             "is kept.")
      .arg(diskOf(folder));
}

}  // namespace zoetra::DiskGuard
