// ExportFailure: failure sentences and codes over the error kinds an export can end with.
#include "Export/ExportFailure.h"

#include <QStringList>
#include <cerrno>
#include <cstdlib>

#include "App/FileError.h"
#include "App/PlatformError.h"
#include "Engine/EngineError.h"
#include "Render/RenderDevice.h"

namespace zoetra::ExportFailure {

namespace {

bool isNoSpace(int64_t code) { return code == ENOSPC || code == EDQUOT; }

// The text an error gives of itself, for errors the export does not know by type.
QString ownText(const std::exception_ptr& error) {
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      const QString text = QString::fromUtf8(e.what());
      if (!text.isEmpty()) return text;
    } catch (...) {
    }
  }
  return QStringLiteral("The operation couldn't be completed.");
}

}  // namespace

bool isDiskFull(const std::exception_ptr& error) {
  const PlatformError platform = PlatformError::of(error);
  if (platform.domain == u"file") return platform.code == static_cast<int>(FileError::diskFull);
  if (platform.domain == u"posix") return isNoSpace(platform.code);
  // FFmpeg reports errno values negated (AVERROR); take either sign.
  if (platform.domain == u"ffmpeg") return isNoSpace(std::llabs(platform.code));
  return false;
}

QString describe(const std::exception_ptr& error) {
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const EngineError& e) {
      return e.description();
    } catch (const RenderDevice::Failure& e) {
      return e.description();
    } catch (...) {
    }
  }
  if (isDiskFull(error)) return QStringLiteral("The disk is full.");
  return ownText(error);
}

QString failureCode(const std::exception_ptr& error) {
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const EngineError& e) {
      return QStringLiteral("engine_") + QLatin1String(EngineError::kindName(e.kind()));
    } catch (const RenderDevice::Failure&) {
      return QStringLiteral("render_device");
    } catch (...) {
    }
  }
  if (isDiskFull(error)) return QStringLiteral("disk_full");
  const PlatformError platform = PlatformError::of(error);
  const QStringList pieces = platform.domain.split(u'.', Qt::SkipEmptyParts);
  const QString last = pieces.isEmpty() ? QStringLiteral("error") : pieces.last();
  return last + u'_' + QString::number(platform.code);
}

}  // namespace zoetra::ExportFailure
