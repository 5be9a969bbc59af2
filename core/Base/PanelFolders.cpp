// The start folders of the file panels.
#include "Base/PanelFolders.h"

#include <QDir>
#include <QFileInfo>

namespace zoetra::PanelFolders {

QString key(PanelPurpose purpose) {
  const auto name = [purpose] {
    switch (purpose) {
      case PanelPurpose::open:
        return "open";
      case PanelPurpose::media:
        return "media";
      case PanelPurpose::stickers:
        return "stickers";
      case PanelPurpose::project:
        return "project";
      case PanelPurpose::exports:
        return "exports";
      case PanelPurpose::data:
        return "data";
    }
    // Reached only by a value that matches no case above; it then shares the media panel's key.
    return "media";
  };
  return QStringLiteral("panelFolder.") + QLatin1String(name());
}

QString start(const DefaultsStore& store, PanelPurpose purpose) {
  if (const std::optional<QString> kept = store.string(key(purpose))) {
    const QFileInfo folder(*kept);
    // A relative value would resolve against the working folder, so it is refused; a folder
    // deleted since it was kept fails isDir, and both fall through to home.
    if (folder.isAbsolute() && folder.isDir()) return folder.absoluteFilePath();
  }
  return QDir::homePath();
}

void remember(DefaultsStore& store, PanelPurpose purpose, const QString& folder) {
  // An empty folder leaves the one kept earlier in place.
  if (folder.isEmpty()) return;
  // Made absolute here because start() ignores relative values; existence is checked there, not
  // here.
  store.setString(key(purpose), QFileInfo(folder).absoluteFilePath());
}

}  // namespace zoetra::PanelFolders
