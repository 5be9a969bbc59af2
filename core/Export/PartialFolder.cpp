// PartialFolder: made exclusively, filled through its descriptor, moved into place without
// replacing anything.
#include "Export/PartialFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <system_error>

#include "Base/FolderOps.h"

namespace zoetra {

namespace {

// Past this many names taken, the folder is treated as unable to take another.
constexpr int namesTried = 10000;

[[noreturn]] void fail(int error, const QString& what) {
  throw std::system_error(error, std::generic_category(), what.toStdString());
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString numbered(const QString& base, int number) {
  return number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number);
}

// Moves `from` to `to` unless something is there; false when it is.
bool moveIfAbsent(const QString& from, const QString& to) {
  if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) ==
      0)
    return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) fail(errno, QStringLiteral("moving %1 into place").arg(to));
  // A file system without the flag: an empty folder made exclusively is ours to rename over.
  if (::mkdir(native(to).constData(), 0700) != 0) {
    if (errno == EEXIST) return false;
    fail(errno, QStringLiteral("moving %1 into place").arg(to));
  }
  if (::rename(native(from).constData(), native(to).constData()) == 0) return true;
  const int error = errno;
  ::rmdir(native(to).constData());
  if (error == ENOTEMPTY || error == EEXIST) return false;
  fail(error, QStringLiteral("moving %1 into place").arg(to));
}

}  // namespace

PartialFolder::PartialFolder(const QString& destination)
    : destination_(QFileInfo(destination).absoluteFilePath()) {
  const QFileInfo info(destination_);
  const QString parent = info.path();
  if (const int error = folders::makeFolders(parent, 0777))
    fail(error, QStringLiteral("making %1").arg(parent));
  const QString base = QLatin1Char('.') + info.fileName() + QStringLiteral(".partial");
  for (int number = 1; number <= namesTried; ++number) {
    const QString path = folders::joined(parent, numbered(base, number));
    // The frames are the person's: the folder gets the mode of any folder they make.
    if (::mkdir(native(path).constData(), 0777) != 0) {
      if (errno == EEXIST) continue;
      fail(errno, QStringLiteral("making %1").arg(path));
    }
    fd_ = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      ::rmdir(native(path).constData());
      fail(error, QStringLiteral("opening %1").arg(path));
    }
    path_ = path;
    return;
  }
  fail(EEXIST, QStringLiteral("making a folder beside %1").arg(destination_));
}

PartialFolder::~PartialFolder() {
  if (!committed_) removeAll();
  if (fd_ >= 0) ::close(fd_);
}

void PartialFolder::write(const QString& name, QByteArrayView bytes) {
  const int file =
      ::openat(fd_, native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file < 0) fail(errno, QStringLiteral("creating %1").arg(name));
  const char* at = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(file, at, size_t(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      ::close(file);
      fail(error, QStringLiteral("writing %1").arg(name));
    }
    at += written;
    left -= written;
  }
  // A network or quota-checked file system may report a failed write only here.
  if (::close(file) != 0 && errno != EINTR) fail(errno, QStringLiteral("writing %1").arg(name));
}

QString PartialFolder::commit() {
  for (int number = 1; number <= namesTried; ++number) {
    const QString target = numbered(destination_, number);
    if (moveIfAbsent(path_, target)) {
      committed_ = true;
      return target;
    }
  }
  fail(EEXIST, QStringLiteral("moving %1 into place").arg(destination_));
}

void PartialFolder::removeAll() {
  // Only what this object wrote is there: files, through the descriptor, then the folder itself.
  const int listing = ::dup(fd_);
  if (listing >= 0) {
    if (DIR* dir = ::fdopendir(listing)) {
      while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") ::unlinkat(fd_, name.constData(), 0);
      }
      ::closedir(dir);
    } else {
      ::close(listing);
    }
  }
  ::rmdir(native(path_).constData());
}

}  // namespace zoetra
