// FontCatalogue: the faces captions may use (the system's fonts through fontconfig plus the bundle's
// Fonts folder), looked up by name, and the faces that stand in for characters a face lacks.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zoetra {

// One face as its file describes it.
struct FontFace {
  QString file;
  int index = 0;  // face index inside the file
  QString postScriptName;
  // The typographic family (name 16, else name 1, else FreeType's family name): the family the
  // weight functions group by.
  QString family;
  // Every family name the file gives (typographic and legacy), lower-cased, for name matching.
  QStringList familyNames;
  QString fullName;
  int weight = 400;  // OS/2 weight class
  bool italic = false;
  bool condensedOrExpanded = false;  // OS/2 width class other than normal
  // The "wght" axis (minimum, default, maximum) of a variable face.
  std::optional<std::array<double, 3>> weightAxis;
  int unitsPerEm = 1000;
};

// Immutable once made; any thread may read it. The process's catalogue is made on first use.
class FontCatalogue {
 public:
  // Faces of fontconfig's system set when `systemFonts`, then of every .ttf, .otf, .ttc file under
  // `folders` that FreeType can open (files it refuses are left out).
  FontCatalogue(const QStringList& folders, bool systemFonts);

  // System fonts plus the bundle's "Fonts" folder.
  static const FontCatalogue& shared();

  const std::vector<FontFace>& faces() const { return faces_; }

  // The face a name makes, compared lower-cased with PostScript names first, then full names, then
  // family names; among equals static before variable, upright before italic, normal width first,
  // then the weight nearest 400. Aliases ("Impact" for Anton) are followed first. None when no
  // face carries the name.
  const FontFace* named(const QString& name) const;
  // Every face whose family names include `family` (lower-cased), in catalogue order.
  std::vector<const FontFace*> familyFaces(const QString& family) const;

  // The first face fontconfig offers, for the family of `face`, that has `codepoint`; null when none
  // has it. Cached per codepoint and family; safe from any thread.
  const FontFace* fallback(const FontFace& face, char32_t codepoint) const;
  // fontconfig's choice for "sans-serif", else the first face: what draws when even the fallback
  // face is missing. Null only for an empty catalogue.
  const FontFace* lastResort() const;

 private:
  void addFile(const QString& path, std::optional<int> onlyIndex);
  const FontFace* byFile(const QString& file, int index) const;

  std::vector<FontFace> faces_;
  mutable std::mutex fallbackLock_;
  mutable std::map<std::pair<QString, char32_t>, const FontFace*> fallbacks_;
};

}  // namespace zoetra
