// Name filters of the open panels, built from the content-type table.
#include "Base/FileChooser.h"

namespace zoetra {

namespace {

QString title(ContentType type) {
  switch (type.id()) {
    case ContentType::image:
      return QStringLiteral("Images");
    case ContentType::gif:
      return QStringLiteral("GIF images");
    case ContentType::png:
      return QStringLiteral("PNG images");
    case ContentType::jpeg:
      return QStringLiteral("JPEG images");
    case ContentType::heic:
      return QStringLiteral("HEIC images");
    case ContentType::webp:
      return QStringLiteral("WebP images");
    case ContentType::tiff:
      return QStringLiteral("TIFF images");
    case ContentType::movie:
      return QStringLiteral("Movies");
    case ContentType::mpeg4Movie:
      return QStringLiteral("MPEG-4 movies");
    case ContentType::quickTimeMovie:
      return QStringLiteral("QuickTime movies");
    case ContentType::data:
    case ContentType::package:
    case ContentType::zoetraProject:
      break;
  }
  return QStringLiteral("Files");
}

QString filter(const QString& name, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& ext : extensions) patterns << QStringLiteral("*.") + ext;
  return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace

QStringList filePanelFilters(const std::vector<ContentType>& types) {
  QStringList all;
  QStringList filters;
  for (const ContentType type : types) {
    QStringList own = type.extensions();
    own.removeDuplicates();
    if (own.isEmpty()) continue;
    filters << filter(title(type), own);
    for (const QString& ext : own) {
      if (!all.contains(ext)) all << ext;
    }
  }
  if (!all.isEmpty()) filters.prepend(filter(QStringLiteral("All supported files"), all));
  return filters;
}

}  // namespace zoetra
