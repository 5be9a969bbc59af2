// FontCatalogue: faces read with FreeType from fontconfig's system set and the bundle's folder.
#include "Render/FontCatalogue.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "Resources/ZoetraResources.h"

namespace zoetra {

namespace {

// Names a caption may ask for that no free face carries, and the face that draws them.
const std::pair<QLatin1String, QLatin1String> aliases[] = {
    {QLatin1String("impact"), QLatin1String("anton")},
    {QLatin1String("helveticaneue-condensedblack"), QLatin1String("anton")},
};

// Deleter for the FreeType library handle, so that every early return in addFile still shuts the
// library down.
struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;

// A name-table entry as text: Microsoft Unicode entries are UTF-16 big-endian, Macintosh Roman
// ones are taken as Latin-1 (their names are ASCII in practice).
std::optional<QString> decodeName(const FT_SfntName& name) {
  if (name.platform_id == TT_PLATFORM_MICROSOFT &&
      (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4)) {
    QString text;
    // Each byte pair makes one UTF-16 unit, high byte first: 0x00 0x41 becomes 0x0041, "A".
    // Surrogate pairs arrive as two units, which is how QString stores them. The bound i + 1 drops
    // an odd last byte instead of reading past the entry.
    for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
      text.append(QChar(char16_t(name.string[i] << 8 | name.string[i + 1])));
    return text;
  }
  if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN)
    return QString::fromLatin1(reinterpret_cast<const char*>(name.string), int(name.string_len));
  // Other encodings count as unreadable, and sfntName moves on to the next entry.
  return std::nullopt;
}

// Name `id` in US English from the Microsoft table when there is one, else any readable entry.
QString sfntName(FT_Face face, FT_UShort id) {
  QString best;
  bool bestIsEnglish = false;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != id) continue;
    const std::optional<QString> text = decodeName(name);
    if (!text || text->isEmpty()) continue;
    const bool english = name.platform_id == TT_PLATFORM_MICROSOFT && name.language_id == 0x409;
    // The first readable entry is kept as a stopgap and gives way once, to the first US English
    // Microsoft entry (language 0x409). After that nothing replaces it, so the result depends on
    // table order only among equals.
    if (best.isEmpty() || (english && !bestIsEnglish)) {
      best = *text;
      bestIsEnglish = english;
    }
  }
  return best;
}

// Builds the record for one open face. Every string is copied into it, so the record outlives the
// face and the library. Returns nothing when the face has neither a family nor a PostScript name.
std::optional<FontFace> readFace(FT_Library library, FT_Face face, const QString& path, int index) {
  FontFace record;
  record.file = path;
  record.index = index;
  if (const char* name = FT_Get_Postscript_Name(face)) record.postScriptName = QString::fromLatin1(name);
  const QString typographic = sfntName(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
  const QString legacy = sfntName(face, TT_NAME_ID_FONT_FAMILY);
  const QString freeType = face->family_name ? QString::fromUtf8(face->family_name) : QString();
  record.family = !typographic.isEmpty() ? typographic : !legacy.isEmpty() ? legacy : freeType;
  // All distinct spellings are kept, so a face with typographic family "Foo" and legacy family
  // "Foo Light" is found under either name.
  for (const QString& family : {typographic, legacy, freeType}) {
    if (!family.isEmpty() && !record.familyNames.contains(family.toLower()))
      record.familyNames << family.toLower();
  }
  record.fullName = sfntName(face, TT_NAME_ID_FULL_NAME);
  if (record.family.isEmpty() && record.postScriptName.isEmpty()) return std::nullopt;
  record.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // The style flag can only tell bold from regular; the OS/2 weight class below refines it when it
  // lies within 1 to 1000.
  record.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) record.weight = os2->usWeightClass;
    // Width class 5 is normal, and 0 is taken as not stated rather than as condensed.
    record.condensedOrExpanded = os2->usWidthClass != 0 && os2->usWidthClass != 5;
    // Bit 0 of fsSelection marks italic. It can only add to FreeType's flag, never clear it.
    if (os2->fsSelection & 1) record.italic = true;
  }
  record.unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  FT_MM_Var* axes = nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(face) && FT_Get_MM_Var(face, &axes) == 0) {
    for (FT_UInt a = 0; a < axes->num_axis; ++a) {
      const FT_Var_Axis& axis = axes->axis[a];
      if (axis.tag != FT_MAKE_TAG('w', 'g', 'h', 't')) continue;
      // Axis values are 16.16 fixed point: 26214400 / 65536 gives 400.
      record.weightAxis =
          std::array<double, 3>{axis.minimum / 65536.0, axis.def / 65536.0, axis.maximum / 65536.0};
    }
    // FT_Get_MM_Var allocated the axes, and they must go back through the library that made them.
    FT_Done_MM_Var(library, axes);
  }
  return record;
}

}  // namespace

// Fills faces_ in an order that matters: system faces come first, so on an equal rank in named()
// they win over faces from the folders. The lookups hand out pointers into faces_, so it must not
// grow after construction.
FontCatalogue::FontCatalogue(const QStringList& folders, bool systemFonts) {
  if (systemFonts) {
    FcConfig* config = FcConfigGetCurrent();
    FcFontSet* system = config ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
    // fontconfig lists a variable font's named instances beside it (index above 0xFFFF); the
    // catalogue keeps the font itself and sets its axis as asked.
    std::set<std::pair<QString, int>> seen;
    for (int i = 0; system && i < system->nfont; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(system->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(system->fonts[i], FC_INDEX, 0, &index);
      if (index > 0xFFFF) continue;
      const QString path = QString::fromUtf8(reinterpret_cast<const char*>(file));
      if (seen.emplace(path, index).second) addFile(path, index);
    }
  }
  for (const QString& folder : folders) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString suffix = QFileInfo(path).suffix().toLower();
      if (suffix == QLatin1String("ttf") || suffix == QLatin1String("otf") || suffix == QLatin1String("ttc"))
        files << path;
    }
    // Directory iteration promises no order; sorting keeps the catalogue order, and so the ties in
    // named(), the same from run to run.
    files.sort();
    for (const QString& path : files) addFile(path, std::nullopt);
  }
}

// Appends one face when onlyIndex is given, else every face in the file.
void FontCatalogue::addFile(const QString& path, std::optional<int> onlyIndex) {
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw) != 0) return;
  const Library library(raw);
  const QByteArray file = QFile::encodeName(path);
  // Without onlyIndex the number of faces is unknown until one is open, so count starts at 1 and
  // is corrected inside the loop: a collection of four opens face 0, count becomes 4, and faces 1
  // to 3 follow.
  FT_Long count = onlyIndex ? *onlyIndex + 1 : 1;
  for (FT_Long index = onlyIndex.value_or(0); index < count; ++index) {
    FT_Face face = nullptr;
    // A failure ends this file only; faces already added from it stay.
    if (FT_New_Face(library.get(), file.constData(), index, &face) != 0) return;
    if (!onlyIndex) count = face->num_faces;
    // Only outline faces can be drawn as paths; bitmap-only faces are of no use to captions.
    if (FT_IS_SCALABLE(face)) {
      if (std::optional<FontFace> record = readFace(library.get(), face, path, int(index)))
        faces_.push_back(std::move(*record));
    }
    FT_Done_Face(face);
  }
}

const FontCatalogue& FontCatalogue::shared() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const FontCatalogue catalogue = [] {
    QStringList folders;
    if (const std::optional<QString> fonts = ZoetraResources::directory(QStringLiteral("Fonts")))
      folders << *fonts;
    return FontCatalogue(folders, true);
  }();
  return catalogue;
}

const FontFace* FontCatalogue::named(const QString& requested) const {
  QString name = requested.toLower();
  for (const auto& [alias, target] : aliases) {
    if (name == alias) name = target;
  }
  // A later candidate replaces the best only when strictly better, so catalogue order settles ties.
  auto rank = [](const FontFace& face) {
    // Tuples compare left to right and false sorts before true, so a static italic face beats a
    // variable upright one. Weight decides last: 300 and 500 both score 100, and the earlier face
    // wins.
    return std::make_tuple(face.weightAxis.has_value(), face.italic, face.condensedOrExpanded,
                           std::abs(face.weight - 400));
  };
  auto best = [&](auto matches) -> const FontFace* {
    const FontFace* chosen = nullptr;
    for (const FontFace& face : faces_) {
      if (matches(face) && (!chosen || rank(face) < rank(*chosen))) chosen = &face;
    }
    return chosen;
  };
  // A match at one stage ends the search, even if a later stage would offer a better-ranked face.
  if (const FontFace* face = best([&](const FontFace& f) { return f.postScriptName.toLower() == name; }))
    return face;
  if (const FontFace* face = best([&](const FontFace& f) { return f.fullName.toLower() == name; }))
    return face;
  return best([&](const FontFace& f) { return f.familyNames.contains(name); });
}

std::vector<const FontFace*> FontCatalogue::familyFaces(const QString& family) const {
  const QString name = family.toLower();
  std::vector<const FontFace*> faces;
  for (const FontFace& face : faces_) {
    if (face.familyNames.contains(name)) faces.push_back(&face);
  }
  return faces;
}

// Both path and index must match exactly; callers strip fontconfig's instance bits from the index
// first.
const FontFace* FontCatalogue::byFile(const QString& file, int index) const {
  for (const FontFace& face : faces_) {
    if (face.index == index && face.file == file) return &face;
  }
  return nullptr;
}

const FontFace* FontCatalogue::fallback(const FontFace& face, char32_t codepoint) const {
  // Held through the fontconfig search as well, so a second thread asking for the same character
  // waits and then finds the cached answer.
  std::lock_guard guard(fallbackLock_);
  const auto key = std::make_pair(face.family, codepoint);
  if (auto it = fallbacks_.find(key); it != fallbacks_.end()) return it->second;
  const FontFace* found = nullptr;
  FcPattern* pattern = FcPatternCreate();
  const QByteArray family = face.family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off, so fonts that add no new characters to the list stay in it as
  // candidates.
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, codepoint))
      continue;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
    // The upper 16 bits number a named instance: 0x20003 looks up face 3. A font the catalogue
    // does not hold gives null, and the loop tries the next one.
    found = byFile(QString::fromUtf8(reinterpret_cast<const char*>(file)), index & 0xFFFF);
  }
  // The file and charset pointers used in the loop belong to this set, so it is freed only now;
  // found points into faces_ and is unaffected.
  if (sorted) FcFontSetDestroy(sorted);
  FcPatternDestroy(pattern);
  // A null result is cached too, which spares repeating the search for a character no face has.
  fallbacks_.emplace(key, found);
  return found;
}

const FontFace* FontCatalogue::lastResort() const {
  if (faces_.empty()) return nullptr;
  // The fontconfig query runs once per process, but its answer is kept as a path and index rather
  // than a pointer, because each catalogue must look it up among its own faces.
  static const std::pair<QString, int> choice = [] {
    std::pair<QString, int> file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file.first = QString::fromUtf8(reinterpret_cast<const char*>(path));
      FcPatternGetInteger(match, FC_INDEX, 0, &file.second);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
  }();
  const FontFace* face = byFile(choice.first, choice.second & 0xFFFF);
  // The check for an empty catalogue above is what makes front() valid here.
  return face ? face : &faces_.front();
}

}  // namespace zoetra
