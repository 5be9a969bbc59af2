// Reading a whole file as bytes for the image readers.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace zoetra {

// Calls `read` with the file's bytes and returns its result; an empty result for a file that cannot
// be opened or is empty. The bytes are a copy, never a mapping of the file: another program saving
// over a mapped file while a reader walks it cuts the mapping short, and touching a page past the
// new end kills the process. The bytes live only during the call, so the result must own its data.
template <class Read>
auto readFileBytes(const QString& path, Read read) -> decltype(read(QByteArrayView{})) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return {};
  return read(QByteArrayView(bytes));
}

}  // namespace zoetra
