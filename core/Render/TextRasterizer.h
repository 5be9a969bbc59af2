// TextRasterizer: caption fonts, layout and drawing, and the colour strings that captions, filters and
// lights share.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Engine/SnapshotClips.h"
#include "Render/FontCatalogue.h"

// Stateless: every function may run on any thread. Font work (shaping, outlines) is serialised on
// one process-wide lock inside; drawing is not.
namespace zoetra::TextRasterizer {

// A colour string "#RRGGBBAA" or "#RRGGBB" ("#" optional, hexadecimal digits in either case) as
// red, green, blue and alpha from 0 to 1, not premultiplied and still sRGB-encoded. Anything else
// (a colour name, three digits, signs or blanks, the empty string) is opaque black.
std::array<float, 4> rgba(QStringView string);

// A caption's number as given, or `otherwise` where it is infinite or NaN: stored captions are outside
// input.
inline double finiteOr(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

// tan 12°: the slant of a synthetic italic.
inline constexpr double italicShear = 0.2125565616700221;
// The face a caption gets when its font is not installed; an alias of Anton.
inline const QString fallbackFont = QStringLiteral("HelveticaNeue-CondensedBlack");

// A catalogue face at a size (points), with its "wght" axis set when `weight` is given.
struct Font {
  const FontFace* face = nullptr;  // null only when no face at all is installed
  double size = 0;
  std::optional<double> weight;
};

struct FaceChoice {
  Font font;
  bool found = false;
  double shear = 0;
};

// The caption's face: the named one with its weight and italic applied (a static face of the
// family, the "wght" axis, or a synthetic slant), or the fallback face, unweighted, with found false.
FaceChoice face(const QString& named, double size, int64_t weight, bool italic);
std::pair<Font, bool> font(const QString& named, double size, int64_t weight, bool italic);

// CSS weights a name offers: [400] for a name that is neither a family nor a PostScript name;
// the upright static weights of the family; or the hundreds within a "wght" axis.
std::vector<int> availableWeights(const QString& name);
// A weight under 600 and one of 600 or more are available.
bool hasRealBold(const QString& name);
QString weightName(int64_t weight);
// The CSS weight of a normalised weight trait (−1 to 1), by the nearest anchor, lower on a tie.
int cssWeight(double trait);
// The "wght" axis as (minimum, maximum), none for a face without one.
std::optional<std::pair<double, double>> weightRange(const Font& font);
// The font with its "wght" axis set to `weight`, clamped into the axis; unchanged without an axis.
Font withWeight(const Font& font, double weight, double size);
// The family's faces of the given slant, without condensed or expanded ones, with CSS weights.
std::vector<std::pair<const FontFace*, int>> staticFaces(const QString& family, bool italic);

// One shaped glyph, its outline in points with the pen at the origin and y pointing down.
struct Glyph {
  QPainterPath outline;
  double x = 0;  // pen position from the line's start
  double advance = 0;
  int cluster = 0;  // the UTF-16 offset in the whole string of the character it draws
};

// One line of the frame; positions in points from the frame's top-left corner.
struct Line {
  int start = 0;  // UTF-16 range of its characters, line break excluded
  int end = 0;
  double x = 0;  // aligned start
  double baseline = 0;
  double width = 0;
  std::vector<Glyph> glyphs;
};

struct Layout {
  int width = 0;  // the caption's box in points, all padding included
  int height = 0;
  bool fontFound = false;
  QSizeF frameSize;
  double margin = 0;    // room for shadow or reveal motion, every side
  double inset = 0;     // room for stroke, box padding and synthetic bold, every side
  double slantPad = 0;  // extra room left and right for a synthetic slant
  double shear = 0;
  double embolden = 0;
  double ascent = 0;  // of the caption's face, points
  double descent = 0;
  QString string;  // upper-cased when the caption asks
  std::vector<Line> lines;
};

Layout layout(const snapshot::Text& text);
// The text with width and height set from its layout.
snapshot::Text measured(const snapshot::Text& text);

// Widens every character but the last of each line by `spacing` points.
void applyLetterSpacing(double spacing, std::vector<Line>& lines);

// Characters (UTF-16 units) a reveal amount shows: by word ends or by rounding.
int revealedLength(const snapshot::Text& text, double reveal);

struct RevealedPiece {
  QPointF origin;  // the line's origin: frame corner + (line x, baseline)
  const Line* line = nullptr;
  int first = 0;  // glyph range inside the line
  int count = 0;
};
struct RevealedGlyphs {
  std::vector<RevealedPiece> pieces;
  QRectF bounds;  // null when no glyph is shown
};
// The glyphs of the first `shown` characters, for a frame placed at `frame`.
RevealedGlyphs revealedGlyphs(const Layout& layout, int shown, const QRectF& frame);

// The caption at `scale` pixels per point, premultiplied ARGB32 (BGRA in memory), at least 1×1.
// `revealed` characters when given; with a `progress` below 1 and an animated style, its letters
// animating in. None only when the image cannot be allocated.
std::optional<QImage> render(const snapshot::Text& text, double scale, std::optional<int> revealed = {},
                             std::optional<double> progress = {});
std::optional<QImage> renderLetters(const snapshot::Text& text, double scale, double progress);

// The letter animation's timing: each of n letters animates over the window, starting in turn.
double letterWindow(int letters);
double letterStart(int index, int letters);

}  // namespace zoetra::TextRasterizer
