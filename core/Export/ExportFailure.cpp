// ExportFailure: failure sentences and codes over the library's one way of telling errors.
#include "Export/ExportFailure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <system_error>

#include "Base/PlatformError.h"
#include "Engine/EngineError.h"
#include "Media/FFmpegError.h"
#include "Render/RenderDevice.h"

namespace zoetra::ExportFailure {

namespace {

// errno values are small positive numbers; FFmpeg's own errors are four-character tags, far larger.
constexpr int kLargestErrno = 4095;

std::optional<int> numberOf(const std::system_error& error) {
  const std::error_category& category = error.code().category();
  const int value = error.code().value();
  if (category == std::generic_category() || category == std::system_category())
    return value != 0 ? std::optional(value) : std::nullopt;
  if (category == ffmpegCategory() && value < 0 && value >= -kLargestErrno) return -value;
  return std::nullopt;
}

// The name a folder is shown by: its own name, or its whole path for the root.
QString folderName(const QString& destination) {
  const QString folder = QFileInfo(QDir::cleanPath(destination)).absolutePath();
  const QString name = QFileInfo(folder).fileName();
  return name.isEmpty() ? folder : name;
}

// In a folder open to everyone but with the sticky bit (/tmp, a shared drop folder), anyone may
// add files but only a file's owner may replace one: the folder takes writes, the name does not.
bool belongsToSomeoneElse(const QString& destination) {
  const QString path = QDir::cleanPath(destination);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  struct stat file {};
  struct stat parent {};
  if (::lstat(QFile::encodeName(path).constData(), &file) != 0 || file.st_uid == ::geteuid()) return false;
  if (::stat(folder.constData(), &parent) != 0 || (parent.st_mode & S_ISVTX) == 0) return false;
  return ::access(folder.constData(), W_OK) == 0;
}

}  // namespace

std::optional<int> systemErrorNumber(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    if (const std::optional<int> number = numberOf(e)) return number;
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
      return systemErrorNumber(nested->nested_ptr());
  } catch (const std::exception& e) {
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
      return systemErrorNumber(nested->nested_ptr());
  } catch (...) {
    // Nothing is known of it.
  }
  return std::nullopt;
}

bool isDiskFull(const std::exception_ptr& error) {
  if (zoetra::isDiskFull(PlatformError::of(error))) return true;
  const std::optional<int> number = systemErrorNumber(error);
  return number == ENOSPC || number == EDQUOT;
}

QString describe(const std::exception_ptr& error) {
  // A full disk reads the same whichever layer noticed it; everything else tells itself.
  if (isDiskFull(error)) return QStringLiteral("The disk is full.");
  return userText(error);
}

bool saysCause(int number) {
  switch (number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return true;
    default:
      return false;
  }
}

QString describe(const std::exception_ptr& error, const QString& destination) {
  switch (systemErrorNumber(error).value_or(0)) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("The disk is full.");
    case EFBIG:
      return QStringLiteral("The file is too large for the disk it goes to.");
    case EACCES:
    case EPERM:
      if (belongsToSomeoneElse(destination))
        return QStringLiteral("The name “%1” belongs to someone else's file in “%2”. Choose another name.")
            .arg(QFileInfo(QDir::cleanPath(destination)).fileName(), folderName(destination));
      [[fallthrough]];
    case EROFS:
      return QStringLiteral("The folder “%1” can't be written to.").arg(folderName(destination));
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("The file “%1” is in use.")
          .arg(QFileInfo(QDir::cleanPath(destination)).fileName());
    default:
      return describe(error);
  }
}

QString failureCode(const std::exception_ptr& error) {
  const PlatformError platform = PlatformError::of(error);
  if (isDiskFull(error)) return QStringLiteral("disk_full");
  if (platform.domain == u"engine") {
    const std::optional<EngineError::Kind> kind =
        EngineError::kindFromRaw(static_cast<int32_t>(platform.code));
    return QStringLiteral("engine_") +
           QLatin1String(EngineError::kindName(kind.value_or(EngineError::Kind::unknown)));
  }
  if (platform.domain == u"RenderDevice.Failure") return QStringLiteral("render_device");
  const QStringList pieces = platform.domain.split(u'.', Qt::SkipEmptyParts);
  const QString last = pieces.isEmpty() ? QStringLiteral("error") : pieces.last();
  return last + u'_' + QString::number(platform.code);
}

}  // namespace zoetra::ExportFailure
