// OpenFailure: the reader's sentence, or the file named with its state, then the error.
#include "Media/OpenFailure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>

#include "Base/PlatformError.h"
#include "Media/MediaAssetError.h"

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

// The reader's failures that are sentences of their own; a picture too large or an item that is no
// file is said of the file named, as any other error is.
std::optional<QString> readersOwnSentence(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const MediaAssetError& failed) {
    using Failure = MediaAssetError::Failure;
    switch (failed.failure()) {
      case Failure::unreadable:
      case Failure::protected_:
      case Failure::noVideo:
      case Failure::empty:
        return failed.description();
      case Failure::tooLarge:
      case Failure::notAFile:
        return std::nullopt;
    }
  } catch (...) {
    // Any other error (the system's, the engine's) has no sentence of the reader's: the caller
    // names the file and gives the error's own text.
  }
  return std::nullopt;
}

}  // namespace

QString openFailureMessage(const QString& path, const std::exception_ptr& error) {
  if (std::optional<QString> sentence = readersOwnSentence(error)) return *sentence;
  // A folder handed over with a trailing slash still has a name.
  const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
  return QStringLiteral("Zoetra couldn't open “%1”. ").arg(name) +
         reasonFromTheFile(path).value_or(userText(error));
}

}  // namespace zoetra
