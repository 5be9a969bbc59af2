// ZoetraFontRegistry: registration of the bundle's font files and availability by PostScript name
// through FreeType (registered files) and fontconfig (installed faces).
#include "DesignSystem/Typography/ZoetraFontRegistry.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "Resources/ZoetraResources.h"

namespace zoetra {

namespace {

using Faces = std::vector<std::pair<QString, FontRegistry::Face>>;

// Qt has no "already registered" answer: adding a file twice makes a second copy. Files are
// therefore registered once per process, whichever registry asks, and remembered with their faces.
struct ProcessFonts {
  std::mutex lock;
  QHash<QString, Faces> byFile;
};
ProcessFonts& processFonts() {
  static ProcessFonts fonts;
  return fonts;
}

// The PostScript name and weight of every face in a file, read with FreeType; the family is the
// one Qt registered the file under.
Faces readFaces(const QString& path, const QString& family) {
  Faces faces;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return faces;
  const QByteArray file = QFile::encodeName(path);
  FT_Long count = 1;
  for (FT_Long index = 0; index < count; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.constData(), index, &face) != 0) break;
    count = face->num_faces;
    if (const char* name = FT_Get_Postscript_Name(face)) {
      int weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
      if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
          os2 && os2->usWeightClass)
        weight = os2->usWeightClass;
      const QString faceFamily = family.isEmpty() ? QString::fromUtf8(face->family_name) : family;
      faces.emplace_back(QString::fromLatin1(name), FontRegistry::Face{faceFamily, weight});
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return faces;
}

// The faces of one file, registering it with Qt the first time; none when Qt refuses it.
std::optional<Faces> registerFile(const QString& path) {
  ProcessFonts& fonts = processFonts();
  std::lock_guard guard(fonts.lock);
  const QString key = QFileInfo(path).canonicalFilePath();
  if (auto it = fonts.byFile.constFind(key); it != fonts.byFile.constEnd()) return *it;
  const int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) return std::nullopt;
  Faces faces = readFaces(path, QFontDatabase::applicationFontFamilies(id).value(0));
  fonts.byFile.insert(key, faces);
  return faces;
}

// An installed face: the system's font set only, so files registered by the application do not
// count as installed.
std::optional<FontRegistry::Face> installedFace(const QString& postScriptName) {
  FcConfig* config = FcConfigGetCurrent();
  FcFontSet* system = config ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
  if (!system) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  const QByteArray name = postScriptName.toUtf8();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.constData()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, nullptr);
  FcFontSet* found = FcFontSetList(config, &system, 1, pattern, objects);
  std::optional<FontRegistry::Face> face;
  if (found && found->nfont > 0) {
    FcChar8* family = nullptr;
    double weight = FC_WEIGHT_REGULAR;
    FcPatternGetString(found->fonts[0], FC_FAMILY, 0, &family);
    FcPatternGetDouble(found->fonts[0], FC_WEIGHT, 0, &weight);
    face = FontRegistry::Face{QString::fromUtf8(reinterpret_cast<const char*>(family)),
                              int(FcWeightToOpenTypeDouble(weight))};
  }
  if (found) FcFontSetDestroy(found);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return face;
}

}  // namespace

FontRegistry::Report FontRegistry::registerBundledFonts() {
  std::lock_guard guard(lock_);
  if (report_) return *report_;
  Report report;
  const std::optional<QString> folder = folder_ ? folder_() : std::nullopt;
  if (folder && QFileInfo(*folder).isDir() && QFileInfo(*folder).isReadable()) {
    QStringList files;
    QDirIterator it(*folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString suffix = QFileInfo(path).suffix().toLower();
      if (suffix == QLatin1String("ttf") || suffix == QLatin1String("otf")) files << path;
    }
    files.sort();
    for (const QString& path : files) {
      const std::optional<Faces> faces = registerFile(path);
      (faces ? report.registered : report.failed) << QFileInfo(path).fileName();
      if (faces) {
        for (const auto& [name, face] : *faces) registeredFaces_.insert(name, face);
      }
    }
    report.bundleFound = true;
  }
  if (!report.bundleFound || !report.failed.isEmpty()) {
    std::fprintf(
        stderr,
        "Zoetra fonts: bundle found=%d registered=%d failed=%s (system faces will be used as fallback)\n",
        report.bundleFound ? 1 : 0, int(report.registered.size()),
        report.failed.join(u',').toUtf8().constData());
    std::fflush(stderr);
  }
  report_ = report;
  return report;
}

std::optional<FontRegistry::Face> FontRegistry::lookUp(const QString& postScriptName) const {
  if (auto it = registeredFaces_.constFind(postScriptName); it != registeredFaces_.constEnd()) return *it;
  return installedFace(postScriptName);
}

std::optional<FontRegistry::Face> FontRegistry::face(const QString& postScriptName) {
  std::lock_guard guard(lock_);
  auto it = availability_.constFind(postScriptName);
  if (it == availability_.constEnd()) it = availability_.insert(postScriptName, lookUp(postScriptName));
  return *it;
}

bool FontRegistry::isAvailable(const QString& postScriptName) { return face(postScriptName).has_value(); }

namespace ZoetraFontRegistry {

FontRegistry& shared() {
  static FontRegistry registry([] { return ZoetraResources::directory(QStringLiteral("Fonts")); });
  return registry;
}

Report registerBundledFonts() { return shared().registerBundledFonts(); }

bool isAvailable(const QString& postScriptName) { return shared().isAvailable(postScriptName); }

}  // namespace ZoetraFontRegistry

}  // namespace zoetra
