// OpenFailure: the file's state first, then the reader's error.
#include "Media/OpenFailure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <utility>

namespace zoetra {

namespace {

// stat, not lstat: a link to a folder or a missing file is what it leads to.
std::optional<QString> reasonFromTheFile(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return QStringLiteral("It isn't there: it may have been moved, renamed or deleted.");
    if (errno == EACCES) return QStringLiteral("You don't have permission to read it.");
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) return QStringLiteral("It is a folder, not a picture or movie.");
  if (!S_ISREG(info.st_mode)) return QStringLiteral("It is a pipe or device, not a picture or movie.");
  if (info.st_size == 0) return QStringLiteral("The file is empty.");
  if (::access(QFile::encodeName(path).constData(), R_OK) != 0 && errno == EACCES)
    return QStringLiteral("You don't have permission to read it.");
  return std::nullopt;
}

}  // namespace

OpenFailure OpenFailure::of(const QString& path, const std::exception_ptr& error) {
  // A folder handed over with a trailing slash still has a name.
  const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
  OpenFailure failure;
  failure.title = QStringLiteral("Zoetra couldn't open “%1”.").arg(name);
  failure.reason = reasonFromTheFile(path).value_or(userText(error));
  return failure;
}

OpenFailureError::OpenFailureError(OpenFailure failure)
    : std::runtime_error(failure.sentence().toStdString()), failure_(std::move(failure)) {}

}  // namespace zoetra
