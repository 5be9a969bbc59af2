// TextRasterizer: font resolution, weights and the static faces of a family.
#include <algorithm>
#include <cmath>

#include "Render/TextRasterizer.h"

namespace zoetra::TextRasterizer {

namespace {

// Names, families and fallbacks are all looked up in this one shared catalogue.
const FontCatalogue& catalogue() { return FontCatalogue::shared(); }

// Tells face() whether the request named a family, whose members then compete on weight, or one
// particular face. Case is ignored.
bool nameIsFamily(const QString& name, const FontFace& face) {
  return name.toLower() == face.family.toLower();
}

// The first of `faces` unless a later one is strictly nearer the weight.
const FontFace* nearest(const std::vector<std::pair<const FontFace*, int>>& faces, int64_t weight) {
  // Stays null for an empty list, which callers test for. With 400 and 700 on offer and 550 asked
  // for, both are 150 away and the one listed first is kept.
  const FontFace* chosen = nullptr;
  int64_t distance = 0;
  for (const auto& [face, css] : faces) {
    const int64_t d = std::llabs(css - weight);
    if (!chosen || d < distance) {
      chosen = face;
      distance = d;
    }
  }
  return chosen;
}

// The italic face of the same family and weight, the one a face names when asked for italic.
const FontFace* italicVariant(const FontFace& face) {
  const FontFace* chosen = nullptr;
  // Candidates must agree with the face on width and on having a weight axis, so a variable face
  // never yields a static italic or the reverse. Among those left the nearest weight wins, and
  // null means the caller has to slant the upright face itself.
  for (const FontFace* candidate : catalogue().familyFaces(face.family)) {
    if (!candidate->italic || candidate->condensedOrExpanded != face.condensedOrExpanded ||
        candidate->weightAxis.has_value() != face.weightAxis.has_value())
      continue;
    if (!chosen || std::abs(candidate->weight - face.weight) < std::abs(chosen->weight - face.weight))
      chosen = candidate;
  }
  return chosen;
}

}  // namespace

// Resolves in order: unknown name, static face named individually, static family, variable face.
// The flag in the result says whether the name was found, and the shear is non-zero only when
// italic was asked for and no italic face turned up.
FaceChoice face(const QString& named, double size, int64_t weight, bool italic) {
  const FontFace* found = catalogue().named(named);
  if (!found) {
    // The fallback ignores the requested weight, and italic is always made by shearing.
    const FontFace* fallback = catalogue().named(fallbackFont);
    if (!fallback) fallback = catalogue().lastResort();
    return {Font{fallback, size, std::nullopt}, false, italic ? italicShear : 0.0};
  }
  const Font font{found, size, std::nullopt};
  // No range means a static face here, since found is not null.
  if (!weightRange(font)) {
    // Naming one face fixes its weight, so the weight argument is not consulted in this branch.
    if (!nameIsFamily(named, *found)) {
      if (!italic) return {font, true, 0.0};
      if (const FontFace* variant = italicVariant(*found))
        return {Font{variant, size, std::nullopt}, true, 0.0};
      return {font, true, italicShear};
    }
    if (italic) {
      // If the family has no static italic, control falls through to the upright choice below,
      // which is then sheared.
      if (const FontFace* slanted = nearest(staticFaces(found->family, true), weight))
        return {Font{slanted, size, std::nullopt}, true, 0.0};
    }
    // staticFaces leaves out condensed and expanded faces, so the list can be empty for a family
    // that exists; the face first found then stands in.
    const FontFace* upright = nearest(staticFaces(found->family, false), weight);
    return {Font{upright ? upright : found, size, std::nullopt}, true, italic ? italicShear : 0.0};
  }
  if (italic) {
    // The variant has a weight axis because italicVariant demands the same as found has, so
    // withWeight can apply the weight to it.
    if (const FontFace* variant = italicVariant(*found))
      return {withWeight(Font{variant, size, std::nullopt}, double(weight), size), true, 0.0};
    return {withWeight(font, double(weight), size), true, italicShear};
  }
  return {withWeight(font, double(weight), size), true, 0.0};
}

// Drops the shear, so a caller that must know whether to slant the glyphs needs face() instead.
std::pair<Font, bool> font(const QString& named, double size, int64_t weight, bool italic) {
  const FaceChoice choice = face(named, size, weight, italic);
  return {choice.font, choice.found};
}

std::optional<std::pair<double, double>> weightRange(const Font& font) {
  if (!font.face || !font.face->weightAxis) return std::nullopt;
  const auto& [minimum, def, maximum] = *font.face->weightAxis;
  // The upper end is raised to the lower if an axis is given the wrong way round, because
  // std::clamp in withWeight is undefined when its bounds are reversed.
  return std::make_pair(minimum, std::max(maximum, minimum));
}

Font withWeight(const Font& font, double weight, double size) {
  Font weighted = font;
  weighted.size = size;
  // On an axis from 200 to 800 a request for 900 becomes 800. For a static face or a non-finite
  // weight the copy keeps the weight it came with, and only the size changes.
  if (const auto range = weightRange(font); range && std::isfinite(weight))
    weighted.weight = std::clamp(weight, range->first, range->second);
  return weighted;
}

// Keeps the catalogue's order, which decides ties in nearest().
std::vector<std::pair<const FontFace*, int>> staticFaces(const QString& family, bool italic) {
  std::vector<std::pair<const FontFace*, int>> faces;
  for (const FontFace* face : catalogue().familyFaces(family)) {
    // A variable face is no static face; its weights come from its axis.
    if (face->weightAxis || face->italic != italic || face->condensedOrExpanded) continue;
    faces.emplace_back(face, face->weight);
  }
  return faces;
}

std::vector<int> availableWeights(const QString& name) {
  const FontFace* found = catalogue().named(name);
  const QString lower = name.toLower();
  // A face returned under a name that is neither its family nor its PostScript name counts as not
  // found, and the answer is regular alone.
  if (!found || (lower != found->family.toLower() && lower != found->postScriptName.toLower())) return {400};
  // The size of 12 has no effect, as weightRange reads only the face.
  if (const auto range = weightRange(Font{found, 12, std::nullopt})) {
    std::vector<int> weights;
    for (int w = 100; w <= 900; w += 100) {
      // The half unit of slack keeps 900 for an axis that ends at 899.6. An axis from 420 to 480
      // contains no hundred, and the result falls back to 400.
      if (w >= range->first - 0.5 && w <= range->second + 0.5) weights.push_back(w);
    }
    return weights.empty() ? std::vector<int>{400} : weights;
  }
  std::vector<int> weights;
  for (const auto& [face, css] : staticFaces(found->family, false)) weights.push_back(css);
  // unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(weights.begin(), weights.end());
  weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
  return weights.empty() ? std::vector<int>{400} : weights;
}

bool hasRealBold(const QString& name) {
  // Needs a weight on each side of 600: 400 with 700 passes, while a family with 700 alone does
  // not, nor does an unknown name, which reports just 400.
  const std::vector<int> weights = availableWeights(name);
  return std::any_of(weights.begin(), weights.end(), [](int w) { return w < 600; }) &&
         std::any_of(weights.begin(), weights.end(), [](int w) { return w >= 600; });
}

QString weightName(int64_t w) {
  // Each limit is midway between two hundreds and belongs to the heavier name: 449 is Regular, 450
  // is Medium. The tests rely on running in ascending order.
  if (w < 150) return QStringLiteral("Thin");
  if (w < 250) return QStringLiteral("Extra Light");
  if (w < 350) return QStringLiteral("Light");
  if (w < 450) return QStringLiteral("Regular");
  if (w < 550) return QStringLiteral("Medium");
  if (w < 650) return QStringLiteral("Semibold");
  if (w < 750) return QStringLiteral("Bold");
  if (w < 850) return QStringLiteral("Extra Bold");
  return QStringLiteral("Black");
}

int cssWeight(double trait) {
  static constexpr std::pair<double, int> anchors[] = {{-0.8, 100}, {-0.6, 200}, {-0.4, 300},
                                                       {0.0, 400},  {0.23, 500}, {0.3, 600},
                                                       {0.4, 700},  {0.56, 800}, {0.62, 900}};
  // A NaN or infinite trait is never strictly nearer than the initial infinite distance, so it
  // ends as 400. A trait of 0.25 is 0.02 from 0.23 and 0.05 from 0.3, giving 500.
  int chosen = 400;
  double distance = INFINITY;
  for (const auto& [anchor, css] : anchors) {
    // Anchors ascend, so keeping the first strictly nearer one lets the lower weight win a tie.
    if (const double d = std::abs(trait - anchor); d < distance) {
      distance = d;
      chosen = css;
    }
  }
  return chosen;
}

}  // namespace zoetra::TextRasterizer
