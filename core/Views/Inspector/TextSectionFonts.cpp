// The caption text section's font menu and weight list, with their process-wide caches.
#include <QFontDatabase>
#include <QHash>
#include <cstdlib>
#include <map>

#include "Views/Inspector/TextSection.h"

namespace zoetra {

namespace {

// The count lives in a function-local static and is handed out by reference, so previewFont can
// raise the same number that the test hook previewFontsMade reads.
int& previewsMade() {
  static int made = 0;
  return made;
}

// Qt's family for a font file, registering the file once when Qt does not know the family.
QString qtFamily(const FontFace& face) {
  // A family Qt already knows is used by name, and no file is registered for it.
  if (QFontDatabase::hasFamily(face.family)) return face.family;
  static QHash<QString, QString> registered;
  // Keyed by the file, not the family: a second face from the same file gets the family found the
  // first time instead of registering the file again.
  if (const auto found = registered.constFind(face.file); found != registered.constEnd()) return *found;
  const int id = QFontDatabase::addApplicationFont(face.file);
  // Qt returns a negative id when it can't load the file. Then, or when the file lists no family,
  // the face's own name stands in. That answer is cached too, so a file that failed is not tried
  // again.
  const QString family =
      id < 0 ? face.family : QFontDatabase::applicationFontFamilies(id).value(0, face.family);
  registered.insert(face.file, family);
  return family;
}

}  // namespace

const std::vector<TextSection::FontGroup>& TextSection::fontGroups() {
  static const std::vector<FontGroup> groups{
      {QStringLiteral("Display"),
       {QStringLiteral("Impact"), QStringLiteral("Arial Black"), QStringLiteral("Futura"),
        QStringLiteral("Avenir Next Condensed")}},
      {QStringLiteral("Sans"),
       {QStringLiteral("Inter"), QStringLiteral("Geist"), QStringLiteral("Space Grotesk"),
        QStringLiteral("Instrument Sans"), QStringLiteral("Plus Jakarta Sans"), QStringLiteral("Mona Sans"),
        QStringLiteral("DM Sans"), QStringLiteral("Manrope"), QStringLiteral("Figtree"),
        QStringLiteral("Funnel Sans"), QStringLiteral("Public Sans"), QStringLiteral("Reddit Sans"),
        QStringLiteral("Source Sans 3"), QStringLiteral("Nunito"), QStringLiteral("Helvetica Neue"),
        QStringLiteral("Gill Sans")}},
      {QStringLiteral("Serif"),
       {QStringLiteral("Playfair Display"), QStringLiteral("EB Garamond"), QStringLiteral("Cormorant"),
        QStringLiteral("Libre Baskerville"), QStringLiteral("Newsreader"), QStringLiteral("Cardo"),
        QStringLiteral("Neuton"), QStringLiteral("Podkova"), QStringLiteral("Georgia")}},
      {QStringLiteral("Mono"),
       {QStringLiteral("JetBrains Mono"), QStringLiteral("Space Mono"), QStringLiteral("Geist Mono"),
        QStringLiteral("Inconsolata"), QStringLiteral("Cascadia Code"), QStringLiteral("Victor Mono"),
        QStringLiteral("Spline Sans Mono"), QStringLiteral("Menlo")}},
      {QStringLiteral("Handwritten & Fun"),
       {QStringLiteral("Marker Felt"), QStringLiteral("Chalkboard SE"), QStringLiteral("Comic Sans MS"),
        QStringLiteral("American Typewriter")}},
  };
  return groups;
}

const QStringList& TextSection::fonts() {
  // Flattened from fontGroups, so the membership test in fontOptions and the rows it lists come
  // from one table.
  static const QStringList all = [] {
    QStringList families;
    for (const FontGroup& group : fontGroups()) families += group.families;
    return families;
  }();
  return all;
}

QList<GSelectOption> TextSection::fontOptions(const QString& current) {
  QList<GSelectOption> options;
  // The match is exact: "impact" is not "Impact", so it gets its own first row. That row carries
  // no preview font.
  if (!fonts().contains(current, Qt::CaseSensitive))
    options.push_back({current, current, std::nullopt, QStringLiteral("In This Project"), std::nullopt});
  for (const FontGroup& group : fontGroups())
    for (const QString& family : group.families)
      options.push_back({family, family, std::nullopt, group.title, previewFont(family)});
  return options;
}

QFont TextSection::previewFont(const QString& family) {
  static QHash<QString, QFont> previews;
  if (const auto found = previews.constFind(family); found != previews.constEnd()) return *found;
  // Reached only when the cache has no entry, so the count is of fonts made and not of calls.
  ++previewsMade();
  // A family this computer lacks shows in the face its captions would be drawn with.
  const TextRasterizer::FaceChoice choice = TextRasterizer::face(family, 15, 400, false);
  QFont font;
  // Without a face the font keeps Qt's default family; size, weight and slant are still set below.
  if (choice.font.face) font.setFamily(qtFamily(*choice.font.face));
  font.setPixelSize(15);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  // Stored under the family asked for, not the one drawn, so a missing family is also resolved
  // just once.
  previews.insert(family, font);
  return font;
}

const std::vector<int>& TextSection::weights(const QString& family) {
  // std::map: references stay valid as families are added.
  static std::map<QString, std::vector<int>> cache;
  auto found = cache.find(family);
  // The rasterizer is asked on the first request only. The list then stays as it was, even if the
  // installed fonts change while the process runs.
  if (found == cache.end()) found = cache.emplace(family, TextRasterizer::availableWeights(family)).first;
  return found->second;
}

int TextSection::nearest(int value, const std::vector<int>& weights) {
  if (weights.empty()) return value;
  int kept = weights.front();
  // Strictly nearer is needed to replace the kept weight. For 500 in {400, 600} both are 100 away,
  // so 400 stays; for 560 the distances are 160 and 40, so 600 is taken.
  for (const int weight : weights)
    if (std::abs(weight - value) < std::abs(kept - value)) kept = weight;
  return kept;
}

#ifdef ZT_TEST_HOOKS
int TextSection::previewFontsMade() { return previewsMade(); }
#endif

}  // namespace zoetra
