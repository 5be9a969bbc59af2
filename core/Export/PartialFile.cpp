// PartialFile: the hidden file beside an export's destination and its one rename into place.
#include "Export/PartialFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace zoetra {

// Picks a hidden sibling name for the destination, clears whatever holds it, and lets the
// destructor delete that file unless the rename in commit() succeeded.
PartialFile::PartialFile(const QString& destination, const QString& suffix) : destination_(destination) {
  const QFileInfo info(destination);
  path_ = info.dir().filePath(QStringLiteral(".%1.partial%2").arg(info.fileName(), suffix));
  std::remove(QFile::encodeName(path_).constData());
}

PartialFile::~PartialFile() {
  if (!committed_) std::remove(QFile::encodeName(path_).constData());
}

void PartialFile::commit() {
  if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(destination_).constData()) != 0)
    throw std::system_error(errno, std::generic_category(), "moving the export into place");
  // Set only after the rename succeeded: when commit() throws, the flag stays false and the
  // destructor still removes the partial file.
  committed_ = true;
}

}  // namespace zoetra
