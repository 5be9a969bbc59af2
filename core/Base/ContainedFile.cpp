// Walking a path inside a folder with openat, one component at a time.
#include "Base/ContainedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <cerrno>

#include "Base/OwnedDescriptor.h"

namespace zoetra::ContainedFile {

namespace {

// The folder's descriptor a path component names, never through a link.
int openFolderAt(int parent, const QByteArray& name) {
  return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

int open(const QString& folder, const QString& relative) {
  if (relative.isEmpty() || relative.startsWith(QLatin1Char('/'))) {
    errno = EINVAL;
    return -1;
  }
  QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  parts.removeAll(QStringLiteral("."));
  if (parts.isEmpty() || parts.contains(QStringLiteral(".."))) {
    errno = EINVAL;
    return -1;
  }
  int at = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return -1;
  for (qsizetype index = 0; index + 1 < parts.size(); ++index) {
    const OwnedDescriptor parent(at);
    at = openFolderAt(parent.get(), QFile::encodeName(parts[index]));
    if (at < 0) return -1;
  }
  const OwnedDescriptor parent(at);
  // Non-blocking, so that a FIFO planted under the name cannot hold the caller; a link fails with ELOOP.
  const int fd = ::openat(parent.get(), QFile::encodeName(parts.last()).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int code = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    ::close(fd);
    errno = code;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool isRegularInside(const QString& folder, const QString& relative) {
  const int fd = open(folder, relative);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace zoetra::ContainedFile
