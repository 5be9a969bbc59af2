// ZoetraShaders: the kernel manifest's place in the resource bundle.
#include "DesignSystem/Effects/ZoetraShaders.h"

#include <QFileInfo>

#include "Resources/ZoetraResources.h"

namespace zoetra::ZoetraShaders {

std::optional<QString> libraryURL() {
  const std::optional<QString> shaders = ZoetraResources::directory(QStringLiteral("Shaders"));
  if (!shaders) return std::nullopt;
  const QString file = *shaders + QLatin1Char('/') + QLatin1String(libraryFileName);
  if (!QFileInfo(file).isFile()) return std::nullopt;
  return file;
}

}  // namespace zoetra::ZoetraShaders
