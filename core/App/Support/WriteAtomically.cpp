// writeAtomically over QSaveFile: temporary file, flush, rename.
#include "App/Support/WriteAtomically.h"

#include <QSaveFile>
#include <cerrno>
#include <system_error>

namespace zoetra {

namespace {

[[noreturn]] void fail(const QString& path, const QString& what, int code) {
  const QString text = QStringLiteral("%1: %2").arg(path, what);
  throw std::system_error(code ? code : EIO, std::generic_category(), text.toStdString());
}

}  // namespace

void writeAtomically(const QString& path, const std::function<void(QIODevice&)>& write) {
  QSaveFile file(path);
  // A save file refuses to replace a file it could not write whole; never fall back to writing in
  // place, which is what the direct-write fallback would do on folders without write permission.
  file.setDirectWriteFallback(false);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) fail(path, file.errorString(), errno);
  write(file);  // A throw destroys `file`, which removes the temporary file.
  if (file.error() != QFileDevice::NoError) fail(path, file.errorString(), errno);
  // Flush before commit and check it: Qt 6.4's commit() renames the temporary file into place even
  // when the final flush of its write buffer fails, so a full disk would replace a good file with
  // a truncated one.
  errno = 0;
  if (!file.flush()) fail(path, file.errorString(), errno);
  errno = 0;
  if (!file.commit()) fail(path, file.errorString(), errno);
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
  writeAtomically(path, [&](QIODevice& device) {
    if (device.write(bytes) != bytes.size()) {
      fail(path, device.errorString(), errno);
    }
  });
}

}  // namespace zoetra
