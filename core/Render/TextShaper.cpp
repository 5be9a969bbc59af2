// TextShaper: one FreeType library and one open face per catalogue face, behind one lock.
#include "Render/TextShaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <QChar>
#include <QFile>
#include <map>
#include <mutex>

namespace zoetra::TextShaper {

namespace {

struct OpenFace {
  FT_Face face = nullptr;
  hb_face_t* hbFace = nullptr;
};

// FreeType faces are not thread-safe, and opening one per call would reparse its tables; so the
// faces stay open for the process and every use holds this lock. Captions are short: the lock is
// held for microseconds per line.
struct Faces {
  std::mutex lock;
  FT_Library library = nullptr;
  std::map<const FontFace*, OpenFace> open;

  Faces() { FT_Init_FreeType(&library); }
};

Faces& faces() {
  static Faces* instance = new Faces;  // never destroyed: shapers may run while the process exits
  return *instance;
}

// The open face for `font`, its "wght" axis set as asked (the default when not) and its size at one
// pixel per font unit so outlines come out in font units × 64. Null when the file no longer opens.
FT_Face prepared(Faces& all, const FontFace& record, std::optional<double> weight, hb_face_t** hbFace) {
  auto it = all.open.find(&record);
  if (it == all.open.end()) {
    OpenFace opened;
    if (!all.library ||
        FT_New_Face(all.library, QFile::encodeName(record.file).constData(), record.index, &opened.face) != 0)
      opened.face = nullptr;
    if (opened.face) opened.hbFace = hb_ft_face_create_referenced(opened.face);
    it = all.open.emplace(&record, opened).first;
  }
  FT_Face face = it->second.face;
  if (!face) return nullptr;
  if (record.weightAxis) {
    FT_MM_Var* axes = nullptr;
    if (FT_Get_MM_Var(face, &axes) == 0) {
      std::vector<FT_Fixed> coords(axes->num_axis);
      for (FT_UInt a = 0; a < axes->num_axis; ++a) {
        coords[a] = axes->axis[a].def;
        if (weight && axes->axis[a].tag == FT_MAKE_TAG('w', 'g', 'h', 't'))
          coords[a] = FT_Fixed(*weight * 65536.0);
      }
      FT_Set_Var_Design_Coordinates(face, axes->num_axis, coords.data());
      FT_Done_MM_Var(all.library, axes);
    }
  }
  FT_Set_Char_Size(face, 0, FT_F26Dot6(face->units_per_EM) * 64, 72, 72);
  *hbFace = it->second.hbFace;
  return face;
}

struct PathSink {
  QPainterPath path;
  double scale;  // font units × 64 to points
  QPointF at(const FT_Vector* v) const { return {v->x * scale, -v->y * scale}; }
};

QPainterPath outline(FT_Face face, unsigned glyph, double scale) {
  PathSink sink{QPainterPath(), scale};
  sink.path.setFillRule(Qt::WindingFill);
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return sink.path;
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    auto* s = static_cast<PathSink*>(user);
    s->path.closeSubpath();
    s->path.moveTo(s->at(to));
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    auto* s = static_cast<PathSink*>(user);
    s->path.lineTo(s->at(to));
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<PathSink*>(user);
    s->path.quadTo(s->at(control), s->at(to));
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<PathSink*>(user);
    s->path.cubicTo(s->at(c1), s->at(c2), s->at(to));
    return 0;
  };
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
  sink.path.closeSubpath();
  return sink.path;
}

// The face that draws `codepoint`: the caption's own when it has the character (or for marks and
// controls, which follow their base), else the first fallback face that has it.
const FontFace* faceFor(const FontFace& primary, FT_Face primaryFace, char32_t codepoint,
                        const FontFace* previous) {
  const QChar::Category category = QChar::category(codepoint);
  const bool follows = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                       category == QChar::Mark_Enclosing || category == QChar::Other_Format ||
                       (codepoint >= 0xFE00 && codepoint <= 0xFE0F);
  if (follows && previous) return previous;
  if (FT_Get_Char_Index(primaryFace, codepoint) != 0 || category == QChar::Other_Control) return &primary;
  const FontFace* fallback = FontCatalogue::shared().fallback(primary, codepoint);
  return fallback ? fallback : &primary;
}

void shapeRun(Faces& all, const FontFace& record, std::optional<double> weight, double size,
              QStringView string, int start, int end, double& penX,
              std::vector<TextRasterizer::Glyph>& glyphs) {
  hb_face_t* hbFace = nullptr;
  FT_Face face = prepared(all, record, weight, &hbFace);
  if (!face || !hbFace) return;
  hb_font_t* font = hb_font_create(hbFace);
  const int upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  hb_font_set_scale(font, upem, upem);
  if (weight && record.weightAxis) {
    const hb_variation_t variation{HB_TAG('w', 'g', 'h', 't'), float(*weight)};
    hb_font_set_variations(font, &variation, 1);
  }
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(string.utf16()), int(string.size()), start,
                      end - start);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const double unit = size / upem;
  for (unsigned i = 0; i < count; ++i) {
    TextRasterizer::Glyph glyph;
    glyph.outline = outline(face, infos[i].codepoint, unit / 64.0);
    glyph.outline.translate(positions[i].x_offset * unit, -positions[i].y_offset * unit);
    glyph.x = penX;
    glyph.advance = positions[i].x_advance * unit;
    glyph.cluster = int(infos[i].cluster);
    penX += glyph.advance;
    glyphs.push_back(std::move(glyph));
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
}

}  // namespace

Metrics metrics(const TextRasterizer::Font& font) {
  if (!font.face) return {};
  Faces& all = faces();
  std::lock_guard guard(all.lock);
  hb_face_t* hbFace = nullptr;
  FT_Face face = prepared(all, *font.face, font.weight, &hbFace);
  if (!face) return {};
  const double unit = font.size / (face->units_per_EM > 0 ? face->units_per_EM : 1000);
  Metrics m;
  m.ascender = face->ascender * unit;
  m.descender = face->descender * unit;
  m.lineGap = std::max(0.0, (face->height - (face->ascender - face->descender)) * unit);
  return m;
}

std::vector<TextRasterizer::Glyph> shapeLine(const TextRasterizer::Font& font, QStringView string, int start,
                                             int end) {
  std::vector<TextRasterizer::Glyph> glyphs;
  if (!font.face || start >= end) return glyphs;
  Faces& all = faces();
  std::lock_guard guard(all.lock);
  hb_face_t* hbFace = nullptr;
  FT_Face primary = prepared(all, *font.face, font.weight, &hbFace);
  if (!primary) return glyphs;
  // Runs of one face each; a fallback face draws at its default weight.
  double penX = 0;
  int runStart = start;
  const FontFace* runFace = nullptr;
  for (int i = start; i < end;) {
    char32_t codepoint = string[i].unicode();
    int length = 1;
    if (QChar::isHighSurrogate(codepoint) && i + 1 < end && string[i + 1].isLowSurrogate()) {
      codepoint = QChar::surrogateToUcs4(string[i], string[i + 1]);
      length = 2;
    }
    const FontFace* chosen = faceFor(*font.face, primary, codepoint, runFace);
    if (runFace && chosen != runFace) {
      shapeRun(all, *runFace, runFace == font.face ? font.weight : std::nullopt, font.size, string, runStart,
               i, penX, glyphs);
      runStart = i;
    }
    runFace = chosen;
    i += length;
  }
  if (runFace)
    shapeRun(all, *runFace, runFace == font.face ? font.weight : std::nullopt, font.size, string, runStart,
             end, penX, glyphs);
  return glyphs;
}

}  // namespace zoetra::TextShaper
