// Reading a whole file as bytes for the image readers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace zoetra {

// Calls `read` with the file's bytes and returns its result; an empty result for a file that cannot
// be opened, is empty or is not a regular file. The bytes are a copy, never a mapping of the file:
// another program saving over a mapped file while a reader walks it cuts the mapping short, and
// touching a page past the new end kills the process. The bytes live only during the call, so the
// result must own its data.
template <class Read>
auto readFileBytes(const QString& path, Read read) -> decltype(read(QByteArrayView{})) {
  // Without O_NONBLOCK opening a pipe waits for a writer; a regular file reads as always with it.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  QFile file;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return {};
  return read(QByteArrayView(bytes));
}

}  // namespace zoetra
