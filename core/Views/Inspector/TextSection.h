// TextSection: a caption's text, presets, font, style, size, colour, alignment and spacing, its
// stroke and shadow, and its background box; with the font menu and the weight list it offers.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "DesignSystem/Components/GSelect.h"
#include "Engine/ProjectSnapshot.h"
#include "Render/TextRasterizer.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class CanvasSlice;
class InspectorSlice;

// Described on every run of the clip panel for a caption. Every control hands a whole caption text
// to the model's setText, starting from the working text (the clip's, else a new caption's); the
// preset buttons call convertText. Made for one run: holds references into it. Main thread only,
// like the two process-wide caches behind the font menu and the weight list.
class TextSection {
 public:
  // Applies a change of the working text under an undo name.
  using Edit =
      std::function<void(const QString& actionName, const std::function<void(ProjectSnapshot::Text&)>&)>;

  struct FontGroup {
    QString title;
    QStringList families;
  };

  TextSection(InspectorSlice& inspector, CanvasSlice& canvas, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  // --- Colours ("#RRGGBBAA") ---
  // The alpha byte: the two hex digits after one optional "#" and six characters; anything else,
  // another length or digits that are not hexadecimal, reads 255.
  static int alpha(const QString& hex);
  // "#" + the first six characters upper-cased + the alpha held in 0...255 as two hex digits.
  static QString withAlpha(const QString& hex, int alpha);

  // --- Value texts ---
  static QString lineSpacingText(double value);    // "1.20×"
  static QString letterSpacingText(double value);  // "0 em", "+0.05 em"
  // What the missing-font badge says: the family of the face the caption is drawn with instead.
  static QString missingFontText(const TextRasterizer::FaceChoice& choice);

  // --- The font menu ---
  static const std::vector<FontGroup>& fontGroups();
  // The families of the groups, in order (41).
  static const QStringList& fonts();
  // The caption's font first, under "In This Project", when it is not exactly one of the listed
  // families; every listed family with its preview font.
  static QList<GSelectOption> fontOptions(const QString& current);
  // Made once per family for the process: the face the caption would be drawn with at 15 px,
  // regular and upright, as Qt names it (its file registered with Qt when Qt lacks it).
  static QFont previewFont(const QString& family);
  // Made once per family for the process.
  static const std::vector<int>& weights(const QString& family);
  // The element nearest `value`, the earlier one on a tie; `value` for an empty list.
  static int nearest(int value, const std::vector<int>& weights);
#ifdef ZT_TEST_HOOKS
  // How many preview fonts the process has made.
  static int previewFontsMade();
#endif

 private:
  void buildText(PanelBuilder& builder, const Edit& edit) const;
  void buildFont(PanelBuilder& builder, const Edit& edit) const;
  void buildStrokeAndShadow(PanelBuilder& builder, const Edit& edit) const;
  void buildBox(PanelBuilder& builder, const Edit& edit) const;

  InspectorSlice& inspector_;
  CanvasSlice& canvas_;
  const ProjectSnapshot::Clip& clip_;
  ProjectSnapshot::Text text_;  // the working text
};

// The "Style" row: Bold and Italic, each naming the state it produces.
class TextStyleRow {
 public:
  TextStyleRow(const ProjectSnapshot::Text& text, TextSection::Edit edit);
  void build(PanelBuilder& builder) const;

 private:
  const ProjectSnapshot::Text& text_;
  TextSection::Edit edit_;
};

}  // namespace zoetra
