// ExportFailure: failure sentences and codes over the library's one way of telling errors.
#include "Export/ExportFailure.h"

#include <QStringList>

#include "Base/PlatformError.h"
#include "Engine/EngineError.h"
#include "Render/RenderDevice.h"

namespace zoetra::ExportFailure {

bool isDiskFull(const std::exception_ptr& error) { return zoetra::isDiskFull(PlatformError::of(error)); }

QString describe(const std::exception_ptr& error) {
  // A full disk reads the same whichever layer noticed it; everything else tells itself.
  const PlatformError platform = PlatformError::of(error);
  if (zoetra::isDiskFull(platform)) return QStringLiteral("The disk is full.");
  return userText(error);
}

QString failureCode(const std::exception_ptr& error) {
  const PlatformError platform = PlatformError::of(error);
  if (platform.domain == u"engine") {
    const std::optional<EngineError::Kind> kind =
        EngineError::kindFromRaw(static_cast<int32_t>(platform.code));
    return QStringLiteral("engine_") +
           QLatin1String(EngineError::kindName(kind.value_or(EngineError::Kind::unknown)));
  }
  if (platform.domain == u"RenderDevice.Failure") return QStringLiteral("render_device");
  if (zoetra::isDiskFull(platform)) return QStringLiteral("disk_full");
  const QStringList pieces = platform.domain.split(u'.', Qt::SkipEmptyParts);
  const QString last = pieces.isEmpty() ? QStringLiteral("error") : pieces.last();
  return last + u'_' + QString::number(platform.code);
}

}  // namespace zoetra::ExportFailure
