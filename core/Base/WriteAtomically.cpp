// PartialFile, writeAtomically and copyAtomically on POSIX calls: exclusive create, fsync, rename.
#include "Base/WriteAtomically.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <system_error>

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

}  // namespace

PartialFile::PartialFile(const QString& destination, const QString& suffix)
    : destination_(destination), path_(hiddenBeside(destination, QStringLiteral(".partial") + suffix)) {
  ::unlink(native(path_).constData());
}

PartialFile::PartialFile(Named, QString destination, QString path)
    : destination_(std::move(destination)), path_(std::move(path)) {}

PartialFile PartialFile::unique(const QString& destination) {
  for (int attempt = 0;; ++attempt) {
    QString path = hiddenBeside(destination, QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) +
                                                 QStringLiteral(".partial"));
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return PartialFile(Named{}, destination, std::move(path));
    }
    if (errno != EEXIST || attempt == 8)
      fail(destination, QStringLiteral("cannot create a file beside it"), errno);
  }
}

PartialFile::~PartialFile() {
  if (!committed_) ::unlink(native(path_).constData());
}

void PartialFile::sync() const {
  const int fd = ::open(native(path_).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(destination_, QStringLiteral("cannot open the new file to sync it"), errno);
  int result = 0;
  while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  ::close(fd);
  if (result != 0) fail(destination_, QStringLiteral("cannot sync the new file"), error);
}

void PartialFile::commit() {
  sync();
  if (::rename(native(path_).constData(), native(destination_).constData()) != 0)
    fail(destination_, QStringLiteral("cannot move the new file into place"), errno);
  committed_ = true;
}

bool PartialFile::commitIfAbsent() {
  sync();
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
  QFile file(partial.path());
  errno = 0;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(path, file.errorString(), errno);
  write(file);  // A throw destroys `partial`, which removes the file.
  if (file.error() != QFileDevice::NoError) fail(path, file.errorString(), errno);
  errno = 0;
  if (!file.flush()) fail(path, file.errorString(), errno);
  // A replaced file keeps who may read it: the new content is the same file to everyone else.
  if (QFileInfo::exists(path) && !file.setPermissions(QFile::permissions(path)))
    fail(path, file.errorString(), errno);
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
    QFile to(partial.path());
    if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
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
