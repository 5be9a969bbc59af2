// AssetFingerprint over POSIX file calls and QCryptographicHash.
#include "Media/AssetFingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

namespace zoetra {

namespace {

constexpr int64_t kWindow = 1 << 20;

[[noreturn]] void fail(const QString& path, int code) {
  throw std::system_error(code, std::generic_category(), path.toStdString());
}

// Closes in every case; an error while closing a file opened for reading changes nothing.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to kWindow bytes at `offset` into the hash; a short read at the end of the file is fine.
void hashWindow(int fd, int64_t offset, QCryptographicHash& hash, const QString& path) {
  std::vector<char> buffer(kWindow);
  int64_t filled = 0;
  while (filled < kWindow) {
    const ssize_t n = ::pread(fd, buffer.data() + filled, size_t(kWindow - filled), off_t(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path, errno);
    if (n == 0) break;
    filled += n;
  }
  hash.addData(QByteArrayView(buffer.data(), filled));
}

}  // namespace

QString AssetFingerprint::compute(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  Descriptor file{::open(native.constData(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) fail(path, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) fail(path, errno);
  const int64_t size = info.st_size;

  QCryptographicHash hash(QCryptographicHash::Sha256);
  hashWindow(file.fd, 0, hash, path);
  if (size > kWindow) hashWindow(file.fd, size - kWindow, hash, path);
  const QString digits = QString::fromLatin1(hash.result().toHex().left(32));
  // Whole seconds, truncated toward zero (times before 1970 stay negative).
  const qint64 seconds = info.st_mtim.tv_sec + (info.st_mtim.tv_sec < 0 && info.st_mtim.tv_nsec > 0 ? 1 : 0);
  return QStringLiteral("%1-%2-%3").arg(size).arg(seconds).arg(digits);
}

bool AssetFingerprint::sameBytes(const QString& first, const QString& second) {
  const QStringList a = first.split(QLatin1Char('-'));
  const QStringList b = second.split(QLatin1Char('-'));
  // A time before 1970 adds a field: the size is the first field and the digits the last.
  return a.size() >= 3 && b.size() >= 3 && a.first() == b.first() && a.last() == b.last();
}

}  // namespace zoetra
