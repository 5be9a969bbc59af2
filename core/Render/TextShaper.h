// TextShaper: HarfBuzz shaping and FreeType outlines of caption lines, with per-character fallback.
#pragma once

#include <QStringView>
#include <vector>

#include "Render/TextRasterizer.h"

namespace zoetra::TextShaper {

// Font-wide metrics in points (descent negative, as the font stores it).
struct Metrics {
  double ascender = 0;
  double descender = 0;
  double lineGap = 0;
};

Metrics metrics(const TextRasterizer::Font& font);

// The glyphs of string[start, end) in `font`, positioned from x = 0, clusters as offsets into the
// whole string. Characters the font lacks are drawn in the first fontconfig face that has them.
// Serialised on the process's font lock.
std::vector<TextRasterizer::Glyph> shapeLine(const TextRasterizer::Font& font, QStringView string, int start,
                                             int end);

}  // namespace zoetra::TextShaper
