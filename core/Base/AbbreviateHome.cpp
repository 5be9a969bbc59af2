// Paths with the home folder as a tilde.
#include "Base/AbbreviateHome.h"

#include <QDir>

namespace zoetra {

QString abbreviateHome(const QString& path, const QString& home) {
  QString folder = home.isEmpty() ? QDir::homePath() : home;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  if (folder.isEmpty() || folder == QLatin1String("/")) return path;
  if (path == folder) return QStringLiteral("~");
  if (path.startsWith(folder + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(folder.size());
  return path;
}

}  // namespace zoetra
