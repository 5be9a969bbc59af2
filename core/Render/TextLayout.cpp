// TextRasterizer: caption layout (lines, alignment, letter spacing, the box and its room) and reveals.
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "Render/TextRasterizer.h"
#include "Render/TextShaper.h"

namespace zoetra::TextRasterizer {

namespace {

using snapshot::RevealStyle;
using snapshot::TextAlignment;

// Turns a caption into positioned lines of glyphs with a box size around them, and works out what
// a reveal shows. layout() picks a face, splits the string at hard breaks, shapes each line and
// spreads its letters; only then are widths final, so alignment and frame size come last.
// revealedLength() turns a reveal amount into a UTF-16 count, which revealedGlyphs() compares with
// the clusters of a finished Layout. The letter timing at the end depends on the letter count
// alone.
bool isLineBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0B) ||
         c == QChar(0x0C) || c == QChar(0x85);
}

// Line ranges, breaks excluded; "\r\n" is one break. Lines break only there: captions have no width.
std::vector<std::pair<int, int>> lineRanges(const QString& string) {
  std::vector<std::pair<int, int>> ranges;
  if (string.isEmpty()) return ranges;
  int start = 0;
  for (int i = 0; i < string.size(); ++i) {
    if (!isLineBreak(string[i])) continue;
    ranges.emplace_back(start, i);
    if (string[i] == u'\r' && i + 1 < string.size() && string[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // Added even when empty, so a trailing break still makes a line: "a\n" gives (0, 1) and (2, 2).
  ranges.emplace_back(start, int(string.size()));
  return ranges;
}

}  // namespace

void applyLetterSpacing(double spacing, std::vector<Line>& lines) {
  if (spacing == 0 || !std::isfinite(spacing)) return;
  for (Line& line : lines) {
    if (line.glyphs.empty()) continue;
    // The last glyph of each character carries the spacing, except the line's last character, so
    // no line ends in extra space and centred lines stay centred.
    const int lastCluster = line.glyphs.back().cluster;
    double shift = 0;
    // Glyphs sharing a cluster move together and are spaced once. With spacing 2 and clusters 0,
    // 1, 2, the glyphs shift by 0, 2 and 4 and the line widens by 4.
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
      Glyph& glyph = line.glyphs[i];
      glyph.x += shift;
      const bool endsCharacter = i + 1 == line.glyphs.size() || line.glyphs[i + 1].cluster != glyph.cluster;
      if (endsCharacter && glyph.cluster != lastCluster) {
        glyph.advance += spacing;
        shift += spacing;
      }
    }
    line.width += shift;
  }
}

Layout layout(const snapshot::Text& text) {
  Layout result;
  const double size = text.size > 0 && std::isfinite(text.size) ? text.size : 0.0;
  const FaceChoice choice = face(text.font, size, text.weight, text.italic);
  result.fontFound = choice.found;
  result.shear = choice.shear;
  result.embolden = text.weight >= 600 && !hasRealBold(text.font) ? size * 0.035 : 0.0;
  const TextShaper::Metrics metrics = TextShaper::metrics(choice.font);
  result.ascent = metrics.ascender;
  // The font's descender is negative below the baseline; descent is kept as a positive depth.
  result.descent = -metrics.descender;
  result.slantPad = result.shear != 0 ? std::ceil(std::abs(result.shear) * result.ascent) : 0.0;
  // Upper-casing can change the length ("ß" becomes "SS"), so line ranges and clusters are offsets
  // into this string, not into text.string.
  result.string = text.allCaps ? text.string.toUpper() : text.string;

  const double lineSpacing = std::max(0.0, finiteOr(text.lineSpacing, 1.0));
  const double lineHeight = (result.ascent + result.descent + metrics.lineGap) * lineSpacing;
  double widest = 0;
  for (const auto& [start, end] : lineRanges(result.string)) {
    Line line;
    line.start = start;
    line.end = end;
    line.baseline = result.ascent + lineHeight * double(result.lines.size());
    line.glyphs = TextShaper::shapeLine(choice.font, result.string, start, end);
    for (const Glyph& glyph : line.glyphs) line.width = std::max(line.width, glyph.x + glyph.advance);
    result.lines.push_back(std::move(line));
  }
  applyLetterSpacing(size * finiteOr(text.letterSpacing, 0.0), result.lines);
  for (const Line& line : result.lines) widest = std::max(widest, line.width);

  const double lines = double(result.lines.size());
  // With tight line spacing the plain product would cut off the last line. Ascent 80, descent 20,
  // no gap and spacing 0.5 make lineHeight 50; two lines need 50 + 100 = 150, not 100.
  const double suggestedHeight =
      lines == 0 ? 0.0
                 : std::max(lines * lineHeight, (lines - 1) * lineHeight + result.ascent + result.descent);
  result.frameSize = QSizeF(std::ceil(widest) + 1, std::ceil(suggestedHeight));
  for (Line& line : result.lines) {
    const double free = result.frameSize.width() - line.width;
    line.x = text.alignment == TextAlignment::left     ? 0.0
             : text.alignment == TextAlignment::center ? free / 2
                                                       : free;
  }

  const double strokeWidth = std::max(0.0, finiteOr(text.stroke.width, 0.0));
  const double padding = std::max(0.0, finiteOr(text.box.padding, 0.0));
  // The stroke shows at its full width outside the outline, but the synthetic bold pen is centred
  // on it, so only half of that lies outside.
  result.inset = strokeWidth + padding + result.embolden * 0.5;
  const double shadowAlpha = rgba(text.shadow.color)[3];
  const double radius = std::max(0.0, finiteOr(text.shadow.radius, 0.0));
  const double offsetX = finiteOr(text.shadow.offsetX, 0.0);
  const double offsetY = finiteOr(text.shadow.offsetY, 0.0);
  // Radius 4 with offsets 3 and −5 takes 8 + 5 = 13 points on every side.
  const double shadowRoom = shadowAlpha > 0 && (radius > 0 || offsetX != 0 || offsetY != 0)
                                ? 2 * radius + std::max(std::abs(offsetX), std::abs(offsetY))
                                : 0.0;
  double revealRoom = 0;
  // Must cover the distance letters travel in renderLetters(), which is also 0.6 × size.
  if (text.revealStyle == RevealStyle::drop || text.revealStyle == RevealStyle::rise) revealRoom = 0.6 * size;
  if (text.revealStyle == RevealStyle::pop) revealRoom = 0.2 * size;
  // Shadow and motion share this room. The drawing code also takes a margin of 0 as a sign to draw
  // no shadow.
  result.margin = std::max(shadowRoom, revealRoom);
  result.width =
      int(std::ceil(result.frameSize.width() + 2 * (result.slantPad + result.inset + result.margin)));
  result.height = int(std::ceil(result.frameSize.height() + 2 * (result.inset + result.margin)));
  return result;
}

snapshot::Text measured(const snapshot::Text& text) {
  const Layout laidOut = layout(text);
  snapshot::Text result = text;
  result.width = laidOut.width;
  result.height = laidOut.height;
  return result;
}

int revealedLength(const snapshot::Text& text, double reveal) {
  const QString string = text.allCaps ? text.string.toUpper() : text.string;
  const int length = int(string.size());
  if (reveal >= 1) return length;
  // Written as a negation so that NaN shows nothing.
  if (!(reveal > 0)) return 0;
  if (!text.revealByWords) return int(std::lround(reveal * length));
  std::vector<int> wordEnds;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
  for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
    if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) wordEnds.push_back(int(at));
  }
  // "one two" has word ends 3 and 7: 0.5 rounds to one word and returns 3, 0.2 returns 0. A text
  // without words gives n = 0 and leaves before the list is indexed.
  const long n = std::lround(reveal * double(wordEnds.size()));
  if (n == 0) return 0;
  return wordEnds[size_t(std::min<long>(n, long(wordEnds.size())) - 1)];
}

// Picks glyphs by cluster, not by position, because in right-to-left text the first characters sit
// at the end of the glyph list; a line may therefore yield several pieces. Pieces point into
// `layout`, which must outlive the result.
RevealedGlyphs revealedGlyphs(const Layout& layout, int shown, const QRectF& frame) {
  RevealedGlyphs result;
  double bottom = frame.top();
  bool any = false;
  double left = 0;
  double right = 0;
  for (size_t l = 0; l < layout.lines.size(); ++l) {
    const Line& line = layout.lines[l];
    if (line.start >= shown) break;
    const QPointF origin(frame.left() + line.x, frame.top() + line.baseline);
    // A completed last line extends the bounds to the frame's bottom; until then they end at the
    // current line's descent.
    const bool lastFullyShown = l + 1 == layout.lines.size() && line.end <= shown;
    bottom = lastFullyShown ? frame.bottom() : origin.y() + layout.descent;
    int first = -1;
    auto close = [&](int end) {
      if (first >= 0) result.pieces.push_back({origin, &line, first, end - first});
      first = -1;
    };
    for (int g = 0; g < int(line.glyphs.size()); ++g) {
      const Glyph& glyph = line.glyphs[size_t(g)];
      if (glyph.cluster >= shown) {
        close(g);
        continue;
      }
      if (first < 0) first = g;
      const double x0 = origin.x() + glyph.x;
      const double x1 = x0 + glyph.advance;
      left = any ? std::min(left, x0) : x0;
      right = any ? std::max(right, x1) : x1;
      any = true;
    }
    close(int(line.glyphs.size()));
  }
  if (any) result.bounds = QRectF(QPointF(left, frame.top()), QPointF(right, bottom));
  return result;
}

double letterWindow(int letters) {
  if (letters <= 0) return 0.6;
  // 3 letters get 0.6, 10 get 0.3, and 20 would get 0.15 but are held at 0.18.
  return std::clamp(3.0 / letters, 0.18, 0.6);
}

double letterStart(int index, int letters) {
  if (letters < 2) return 0.0;
  // The last letter starts at 1 − window and so finishes exactly at progress 1: of 10 letters, it
  // runs from 0.7 to 1.
  return double(index) / double(letters - 1) * (1.0 - letterWindow(letters));
}

}  // namespace zoetra::TextRasterizer
