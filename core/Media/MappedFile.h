// Reading a whole file as bytes without copying it, for the image readers.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace zoetra {

// Calls `read` with the file's bytes and returns its result; an empty result for a file that cannot
// be opened or is empty. The bytes live only during the call, so the result must own its data.
template <class Read>
auto readMappedFile(const QString& path, Read read) -> decltype(read(QByteArrayView{})) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  if (size <= 0) return {};
  if (const uchar* mapped = file.map(0, size)) return read(QByteArrayView(mapped, size));
  // Files that cannot be mapped (some network file systems) are read whole instead.
  const QByteArray bytes = file.readAll();
  return read(QByteArrayView(bytes));
}

}  // namespace zoetra
