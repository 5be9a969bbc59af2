// PartialFile, writeAtomically and copyAtomically on POSIX calls: exclusive create, fsync, rename.
#include "Base/WriteAtomically.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <system_error>
#include <tuple>
#include <utility>

namespace zoetra {

namespace {

constexpr qint64 copyBlock = 1 << 20;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void fail(const QString& path, const QString& what, int code) {
  const QString text = QStringLiteral("%1: %2").arg(path, what);
  throw std::system_error(code ? code : EIO, std::generic_category(), text.toStdString());
}

QString hiddenBeside(const QString& destination, const QString& tail) {
  const QFileInfo info(destination);
  return info.dir().filePath(QLatin1Char('.') + info.fileName() + tail);
}

// O_EXCL alone already refuses a link under the name; O_NOFOLLOW says so to the reader too.
int createExclusively(const QString& path) {
  return ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// A regular file of this user: what a crashed writer of ours leaves. Only its name goes; a link is
// never followed, and what another user put there is theirs.
bool removeOwnLeftover(const QString& path) {
  struct stat info {};
  if (::lstat(native(path).constData(), &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
  return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

// ".<name>.<random><tail>" beside `destination`, created exclusively; its path and descriptor.
std::pair<QString, int> createFresh(const QString& destination, const QString& tail) {
  for (int attempt = 0;; ++attempt) {
    QString path =
        hiddenBeside(destination, QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + tail);
    const int fd = createExclusively(path);
    if (fd >= 0) return {std::move(path), fd};
    if (errno != EEXIST || attempt == 8)
      fail(destination, QStringLiteral("cannot create a file beside it"), errno);
  }
}

}  // namespace

PartialFile::PartialFile(const QString& destination, const QString& suffix)
    : destination_(destination), path_(hiddenBeside(destination, QStringLiteral(".partial") + suffix)) {
  fd_ = createExclusively(path_);
  if (fd_ < 0 && errno == EEXIST && removeOwnLeftover(path_)) fd_ = createExclusively(path_);
  if (fd_ < 0 && errno == EEXIST)
    std::tie(path_, fd_) = createFresh(destination, QStringLiteral(".partial") + suffix);
  if (fd_ < 0) fail(destination, QStringLiteral("cannot create a file beside it"), errno);
}

PartialFile::PartialFile(Named, QString destination, QString path, int fd)
    : destination_(std::move(destination)), path_(std::move(path)), fd_(fd) {}

PartialFile PartialFile::unique(const QString& destination) {
  auto [path, fd] = createFresh(destination, QStringLiteral(".partial"));
  return PartialFile(Named{}, destination, std::move(path), fd);
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(native(path_).constData());
}

void PartialFile::syncAndClose() {
  int result = 0;
  while ((result = ::fsync(fd_)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  // Some file systems report a failed write only when the file is closed.
  const int closed = ::close(fd_);
  const int closeError = errno;
  fd_ = -1;
  if (result != 0) fail(destination_, QStringLiteral("cannot sync the new file"), error);
  if (closed != 0 && closeError != EINTR)
    fail(destination_, QStringLiteral("cannot sync the new file"), closeError);
}

void PartialFile::checkStillOurs() const {
  // A name swapped for another file or a link meanwhile would be moved over the destination in
  // place of what was written.
  struct stat written {};
  struct stat named {};
  if (::fstat(fd_, &written) != 0) fail(destination_, QStringLiteral("cannot check the new file"), errno);
  if (::lstat(native(path_).constData(), &named) != 0 || named.st_dev != written.st_dev ||
      named.st_ino != written.st_ino)
    fail(destination_, QStringLiteral("the new file was replaced while it was written"), EBUSY);
}

void PartialFile::commit() {
  checkStillOurs();
  syncAndClose();
  if (::rename(native(path_).constData(), native(destination_).constData()) != 0)
    fail(destination_, QStringLiteral("cannot move the new file into place"), errno);
  committed_ = true;
}

bool PartialFile::commitIfAbsent() {
  checkStillOurs();
  syncAndClose();
  if (::renameat2(AT_FDCWD, native(path_).constData(), AT_FDCWD, native(destination_).constData(),
                  RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    fail(destination_, QStringLiteral("cannot move the new file into place"), errno);
  }
  committed_ = true;
  return true;
}

void writeAtomically(const QString& path, const std::function<void(QIODevice&)>& write) {
  PartialFile partial = PartialFile::unique(path);
  QFile file;
  errno = 0;
  if (!file.open(partial.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    fail(path, file.errorString(), errno);
  write(file);  // A throw destroys `partial`, which removes the file.
  if (file.error() != QFileDevice::NoError) fail(path, file.errorString(), errno);
  errno = 0;
  if (!file.flush()) fail(path, file.errorString(), errno);
  // A replaced file keeps who may read it: the new content is the same file to everyone else.
  struct stat old {};
  if (::stat(native(path).constData(), &old) == 0 && ::fchmod(partial.descriptor(), old.st_mode & 07777) != 0)
    fail(path, QStringLiteral("cannot keep the file's permissions"), errno);
  file.close();
  if (file.error() != QFileDevice::NoError) fail(path, file.errorString(), errno);
  partial.commit();
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
  writeAtomically(path, [&](QIODevice& device) {
    if (device.write(bytes) != bytes.size()) {
      fail(path, device.errorString(), errno);
    }
  });
}

bool copyAtomically(const QString& source, const QString& target) {
  QFile from(source);
  if (!from.open(QIODevice::ReadOnly)) return false;
  try {
    PartialFile partial = PartialFile::unique(target);
    QFile to;
    if (!to.open(partial.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
    for (;;) {
      const QByteArray block = from.read(copyBlock);
      if (block.isEmpty()) {
        if (from.error() != QFileDevice::NoError || !from.atEnd()) return false;
        break;
      }
      if (to.write(block) != block.size()) return false;
    }
    to.close();
    if (to.error() != QFileDevice::NoError) return false;
    return partial.commitIfAbsent();
  } catch (const std::system_error&) {
    // The caller's answer to any failure is the same: the copy is not there.
    return false;
  }
}

}  // namespace zoetra
