// The process's file panels.
#include "Base/FilePanels.h"

namespace zoetra {

OpenPanelFunction& sharedOpenPanel() {
  static OpenPanelFunction panel;
  return panel;
}

SavePanelFunction& sharedSavePanel() {
  static SavePanelFunction panel;
  return panel;
}

QString SavePanelRequest::pathOfTheTypes(const QString& path) const {
  if (types.empty() || extension.isEmpty()) return path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // A dot that starts the name makes a hidden file, not an extension.
  if (dot <= slash + 1) return path + QLatin1Char('.') + extension;
  const QString suffix = path.mid(dot + 1);
  for (const ContentType& type : types) {
    for (const QString& offered : type.extensions())
      if (suffix.compare(offered, Qt::CaseInsensitive) == 0) return path;
  }
  if (suffix.isEmpty() || ContentType::fromExtension(suffix)) return path.left(dot + 1) + extension;
  return path + QLatin1Char('.') + extension;
}

FolderPanelFunction& sharedFolderPanel() {
  static FolderPanelFunction panel;
  return panel;
}

}  // namespace zoetra
