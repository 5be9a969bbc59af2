// The caption's text, font, style, colour and layout rows.
#include "Views/Inspector/TextSection.h"

#include <algorithm>

#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/InspectorSlice.h"
#include "Base/Rounding.h"
#include "DesignSystem/Components/GControls.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

namespace {

using Text = ProjectSnapshot::Text;

// Builds the caption's text, stroke, shadow and box controls and writes each change as a whole new
// Text through the canvas slice. build makes one edit function that copies the text of this run,
// applies a small change and hands the result on under a name; the section builders and the style
// row share it. Title and bottom presets and the font lookup are the parts that do not go through
// it. Colours are hex strings whose last two digits hold the alpha, which alpha and withAlpha read
// and replace.
QString wholePixels(double value) { return printfText("%d", value) + QStringLiteral(" px"); }
QString tenthPixels(double value) { return printfText("%.1f px", value); }
QString wholePercent(double value) { return printfText("%d", value) + QStringLiteral("%"); }

// A slider without ticks and with its label, as every slider of these sections is.
PanelBuilder::Slider slider(const QString& label, double value, double lower, double upper, double step,
                            bool fill, std::function<QString(double)> format) {
  return {label, value, lower, upper, step, 0, fill, false, std::move(format)};
}

}  // namespace

// A clip without text is shown with the default Text. The section holds its own copy, so all rows
// of a run describe the same state.
TextSection::TextSection(InspectorSlice& inspector, CanvasSlice& canvas, const ProjectSnapshot::Clip& clip)
    : inspector_(inspector), canvas_(canvas), clip_(clip), text_(clip.text.value_or(Text{})) {}

// --- Colours ---

int TextSection::alpha(const QString& hex) {
  // The leading "#" is optional. The views point into hex and are used only within this call.
  const QStringView digits = hex.startsWith(u'#') ? QStringView(hex).mid(1) : QStringView(hex);
  // A colour without an alpha byte counts as opaque: "#FF0000" gives 255, "#FF000080" gives 128.
  if (digits.size() != 8) return 255;
  const QStringView pair = digits.mid(6);
  // toInt alone would also take a sign, blanks or "0x": only two hexadecimal digits count.
  const auto hexDigit = [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  if (!hexDigit(pair[0]) || !hexDigit(pair[1])) return 255;
  return pair.toInt(nullptr, 16);
}

// Keeps the first six digits, so an existing alpha is replaced and not appended to: "#ff000040"
// with 128 gives "#FF000080". Values outside 0 to 255 are clamped, which keeps the alpha at two
// digits.
QString TextSection::withAlpha(const QString& hex, int alpha) {
  const QString digits = hex.startsWith(u'#') ? hex.mid(1) : hex;
  return QStringLiteral("#") + digits.left(6).toUpper() +
         QStringLiteral("%1").arg(std::clamp(alpha, 0, 255), 2, 16, QLatin1Char('0')).toUpper();
}

// --- Value texts ---

QString TextSection::lineSpacingText(double value) { return printfText("%.2f×", value); }

QString TextSection::letterSpacingText(double value) {
  // Zero is handled apart because the plus flag would print it as "+0.00 em". Other values keep
  // their sign: 0.05 reads "+0.05 em".
  return value == 0 ? QStringLiteral("0 em") : printfText("%+.2f em", value);
}

QString TextSection::missingFontText(const TextRasterizer::FaceChoice& choice) {
  // Without a substitute face there is no family to name, and reading it would dereference null.
  if (!choice.font.face) return QStringLiteral("Font missing");
  return QStringLiteral("Font missing: using ") + choice.font.face->family;
}

// --- Layout ---

void TextSection::build(PanelBuilder& b) const {
  // Captured by reference in edit in place of this, so handlers do not depend on the section
  // object.
  CanvasSlice& canvas = canvas_;
  const Edit edit = [&canvas, id = clip_.id, text = text_](const QString& name,
                                                           const std::function<void(Text&)>& change) {
    // Each edit starts from the text captured in this run, not from the result of an earlier edit.
    // The rows therefore have to be built again after a change, or the next edit would write the
    // old values back.
    Text next = text;
    change(next);
    canvas.setText(id, next, name);
  };
  b.section(QStringLiteral("text"), QStringLiteral("Text"), QStringLiteral("text-aa"),
            [&] { buildText(b, edit); });
  b.section(QStringLiteral("text.outline"), QStringLiteral("Stroke & Shadow"), QStringLiteral("circle-half"),
            [&] { buildStrokeAndShadow(b, edit); });
  b.section(QStringLiteral("text.box"), QStringLiteral("Box"), QStringLiteral("square"),
            [&] { buildBox(b, edit); });
}

void TextSection::buildText(PanelBuilder& b, const Edit& edit) const {
  InspectorSlice& inspector = inspector_;
  const QString id = clip_.id;
  b.textEditor(QStringLiteral("text.caption"), {QStringLiteral("Caption"), text_.string},
               [edit](const QString& value) {
                 // The inner closure may capture by reference because edit runs it before
                 // returning; the outer one fires later and holds edit by value.
                 edit(QStringLiteral("Edit Text"), [&](Text& t) { t.string = value; });
               });
  b.hstack(QStringLiteral("text.presets"), 8, [&] {
    // Converting goes through the inspector slice with only the id and the preset, not through
    // edit, so the captured text is not sent.
    b.button(QStringLiteral("text.title"), {QStringLiteral("Title Text")}, [&inspector, id] {
       inspector.convertText(id, ProjectSnapshot::TextPreset::title);
     }).tooltip(QStringLiteral("Meme caption pinned to the top"));
    b.button(QStringLiteral("text.bottom"), {QStringLiteral("Bottom Text")}, [&inspector, id] {
       inspector.convertText(id, ProjectSnapshot::TextPreset::bottom);
     }).tooltip(QStringLiteral("Meme caption pinned to the bottom"));
  });
  buildFont(b, edit);
  b.row(QStringLiteral("text.size.row"), QStringLiteral("Size"), [&] {
    // The stored size may be fractional, while the stepper is whole: 24.5 shows as 25. The stored
    // value stays as it is until the stepper reports a change.
    b.stepper(QStringLiteral("text.size"),
              {QStringLiteral("Size"), roundHalfAwayTo<qint64>(text_.size), 4, 2000, 2, QStringLiteral("px")},
              [edit](qint64 size) {
                edit(QStringLiteral("Text Size"), [&](Text& t) { t.size = static_cast<double>(size); });
              });
  });
  b.row(QStringLiteral("text.color.row"), QStringLiteral("Color"), [&] {
    b.colorWell(
        QStringLiteral("text.color"), QStringLiteral("Text color"), text_.color, true,
        [edit](const QString& hex) { edit(QStringLiteral("Text Color"), [&](Text& t) { t.color = hex; }); });
  });
  b.row(QStringLiteral("text.alignment.row"), QStringLiteral("Align"), [&] {
    using Alignment = ProjectSnapshot::TextAlignment;
    auto option = [](Alignment value, const QString& title) {
      // The alignment is carried as its integer value and cast back in the handler below, so both
      // ends rely on the same enum.
      return GSelectOption{static_cast<int>(value), title, std::nullopt, std::nullopt, std::nullopt};
    };
    b.select(
        QStringLiteral("text.alignment"), QStringLiteral("Alignment"), static_cast<int>(text_.alignment),
        {option(Alignment::left, QStringLiteral("Left")), option(Alignment::center, QStringLiteral("Center")),
         option(Alignment::right, QStringLiteral("Right"))},
        [edit](const QVariant& value) {
          edit(QStringLiteral("Text Alignment"),
               [&](Text& t) { t.alignment = static_cast<Alignment>(value.toInt()); });
        });
  });
  b.checkbox(QStringLiteral("text.all_caps"), QStringLiteral("All Caps"), text_.allCaps,
             [edit](bool on) { edit(QStringLiteral("All Caps"), [&](Text& t) { t.allCaps = on; }); });
  b.slider(QStringLiteral("text.line_spacing"),
           slider(QStringLiteral("Line Spacing"), text_.lineSpacing, 0.5, 3.0, 0.05, false, lineSpacingText),
           [edit](double value) {
             edit(QStringLiteral("Line Spacing"), [&](Text& t) { t.lineSpacing = value; });
           });
  // The range reaches below zero because letters may also be moved closer together.
  b.slider(QStringLiteral("text.letter_spacing"),
           slider(QStringLiteral("Letter Spacing"), text_.letterSpacing, -0.2, 1.0, 0.01, false,
                  letterSpacingText),
           [edit](double value) {
             edit(QStringLiteral("Letter Spacing"), [&](Text& t) { t.letterSpacing = value; });
           });
}

void TextSection::buildFont(PanelBuilder& b, const Edit& edit) const {
  b.row(QStringLiteral("text.font.row"), QStringLiteral("Font"), [&] {
    // The current family is passed to fontOptions as well as used as the selection.
    b.select(QStringLiteral("text.font"), QStringLiteral("Font"), text_.font, fontOptions(text_.font),
             [edit](const QVariant& family) {
               edit(QStringLiteral("Font"), [&](Text& t) { t.font = family.toString(); });
             });
  });
  // The face lookup a layout would make, without shaping the caption: whether the font is installed,
  // and which face draws it instead.
  const TextRasterizer::FaceChoice choice = TextRasterizer::face(text_.font, 15, text_.weight, text_.italic);
  const std::vector<int>& offered = weights(text_.font);
  // The badge appears only when the lookup did not find the chosen font. The stored family is left
  // as it is.
  if (!choice.found) {
    const QString text = missingFontText(choice);
    b.custom<GBadge>(QStringLiteral("text.font.missing"), text, [&] {
       return new GBadge(text, GBadgeTone::warning, QStringLiteral("exclamationmark.triangle"));
     }).align(Qt::AlignLeft);
  }
  // Added before the early return below, so bold and italic remain available for a missing font or
  // one with a single weight.
  TextStyleRow(text_, edit).build(b);
  // A choice of weights makes sense only for an installed font that offers two or more.
  if (!choice.found || offered.size() < 2) return;
  QList<GSelectOption> options;
  for (const int weight : offered)
    options.push_back({weight, TextRasterizer::weightName(weight), std::nullopt, std::nullopt, std::nullopt});
  b.row(QStringLiteral("text.weight.row"), QStringLiteral("Weight"), [&] {
    // The stored weight is 64 bits wide, so it is clamped before narrowing to int. nearest then
    // picks an entry that is in the list, for display only: the stored weight changes when the
    // user selects one.
    b.select(QStringLiteral("text.weight"), QStringLiteral("Weight"),
             nearest(static_cast<int>(std::clamp<std::int64_t>(text_.weight, 0, 10'000)), offered), options,
             [edit](const QVariant& weight) {
               edit(QStringLiteral("Font Weight"), [&](Text& t) { t.weight = weight.toInt(); });
             });
  });
}

void TextSection::buildStrokeAndShadow(PanelBuilder& b, const Edit& edit) const {
  // The stroke's and the shadow's alpha byte belongs to their opacity slider: a colour from the
  // well keeps it, and the slider writes only it.
  using Field = QString& (*)(Text&);
  // Shared by stroke and shadow; field selects which colour of a Text is meant. The handler copies
  // field and name, since the parameters are gone by the time it fires.
  auto colourRow = [&](const char* key, const QString& label, const QString& wellLabel, const QString& colour,
                       Field field, const QString& name) {
    b.row(QLatin1String(key) + QStringLiteral(".row"), label, [&] {
      b.colorWell(QLatin1String(key), wellLabel, colour, false, [edit, field, name](const QString& hex) {
        // The old alpha is read before the assignment replaces the string: "#00FF00" from the well
        // over "#FF000080" gives "#00FF0080".
        edit(name, [&](Text& t) { field(t) = withAlpha(hex, alpha(field(t))); });
      });
    });
  };
  auto opacity = [&](const char* key, const QString& label, const QString& colour, Field field,
                     const QString& name) {
    // Maps the alpha byte to percent: 128 becomes 50.2, which wholePercent truncates to "50%".
    b.slider(QLatin1String(key), slider(label, alpha(colour) * 100.0 / 255.0, 0, 100, 1, true, wholePercent),
             [edit, field, name](double percent) {
               edit(name, [&](Text& t) {
                 // The reverse mapping rounds: 50 percent is 127.5 and becomes 128, hexadecimal
                 // 80. The six colour digits are kept.
                 field(t) = withAlpha(field(t), roundHalfAwayTo<int>(percent * 255 / 100));
               });
             });
  };
  // Has no captures, so it converts to the plain function pointer Field. The explicit return type
  // is needed to hand out a reference; a deduced one would be a copy.
  const Field stroke = [](Text& t) -> QString& { return t.stroke.color; };
  const Field shadow = [](Text& t) -> QString& { return t.shadow.color; };

  colourRow("stroke.color", QStringLiteral("Stroke"), QStringLiteral("Stroke color"), text_.stroke.color,
            stroke, QStringLiteral("Stroke Color"));
  b.slider(QStringLiteral("stroke.width"),
           slider(QStringLiteral("Stroke Width"), text_.stroke.width, 0, 40, 0.5, false, tenthPixels),
           [edit](double value) {
             edit(QStringLiteral("Stroke Width"), [&](Text& t) { t.stroke.width = value; });
           });
  opacity("stroke.opacity", QStringLiteral("Stroke Opacity"), text_.stroke.color, stroke,
          QStringLiteral("Stroke Opacity"));

  colourRow("shadow.color", QStringLiteral("Shadow"), QStringLiteral("Shadow color"), text_.shadow.color,
            shadow, QStringLiteral("Shadow Color"));
  opacity("shadow.opacity", QStringLiteral("Shadow Opacity"), text_.shadow.color, shadow,
          QStringLiteral("Shadow Opacity"));
  b.slider(QStringLiteral("shadow.blur"),
           slider(QStringLiteral("Shadow Blur"), text_.shadow.radius, 0, 40, 0.5, false, tenthPixels),
           [edit](double value) {
             edit(QStringLiteral("Shadow Blur"), [&](Text& t) { t.shadow.radius = value; });
           });
  // One slider for both offsets: the shadow always falls down and to the right, half as far across.
  b.slider(QStringLiteral("shadow.offset"),
           slider(QStringLiteral("Shadow Offset"), text_.shadow.offsetY, 0, 30, 0.5, false, tenthPixels),
           [edit](double value) {
             // Both offsets are set in one edit, so they arrive together. Moving the slider to 8
             // gives 8 down and 4 across, and replaces any other sideways offset the caption had.
             edit(QStringLiteral("Shadow Offset"), [&](Text& t) {
               t.shadow.offsetY = value;
               t.shadow.offsetX = value * 0.5;
             });
           });
}

void TextSection::buildBox(PanelBuilder& b, const Edit& edit) const {
  b.row(QStringLiteral("box.color.row"), QStringLiteral("Fill"), [&] {
    // The box has no opacity slider, so the colour from the well is stored whole, without the
    // alpha handling of stroke and shadow.
    b.colorWell(QStringLiteral("box.color"), QStringLiteral("Box color"), text_.box.color, true,
                [edit](const QString& hex) {
                  edit(QStringLiteral("Box Color"), [&](Text& t) { t.box.color = hex; });
                });
  });
  b.slider(
      QStringLiteral("box.padding"),
      slider(QStringLiteral("Padding"), text_.box.padding, 0, 80, 1, false, wholePixels),
      [edit](double value) { edit(QStringLiteral("Box Padding"), [&](Text& t) { t.box.padding = value; }); });
  b.slider(
      QStringLiteral("box.radius"),
      slider(QStringLiteral("Corner Radius"), text_.box.radius, 0, 60, 1, false, wholePixels),
      [edit](double value) { edit(QStringLiteral("Box Radius"), [&](Text& t) { t.box.radius = value; }); });
}

// --- Style row ---

TextStyleRow::TextStyleRow(const ProjectSnapshot::Text& text, TextSection::Edit edit)
    : text_(text), edit_(std::move(edit)) {}

void TextStyleRow::build(PanelBuilder& b) const {
  // 600 and above counts as bold, so the button is also lit for weights other than the 700 it
  // writes.
  const bool bold = text_.weight > 599;
  const bool italic = text_.italic;
  // Copied into a local because this row is a temporary in buildFont, and the handlers outlive it.
  const TextSection::Edit edit = edit_;
  b.row(QStringLiteral("text.style.row"), QStringLiteral("Style"), [&] {
    b.hstack(QStringLiteral("text.style"), 4, [&] {
      b.iconButton(
          QStringLiteral("text.bold"),
          {QStringLiteral("text-b"), QStringLiteral("Bold"), GButtonRole::ghost, GButtonSize::small, bold},
          [edit, bold] {
            // Toggling writes fixed weights and does not restore an earlier one: from 600 it goes
            // to 400, then to 700.
            edit(bold ? QStringLiteral("Not Bold") : QStringLiteral("Bold"),
                 [&](Text& t) { t.weight = bold ? 400 : 700; });
          });
      b.iconButton(QStringLiteral("text.italic"),
                   {QStringLiteral("text-italic"), QStringLiteral("Italic"), GButtonRole::ghost,
                    GButtonSize::small, italic},
                   [edit, italic] {
                     // The name describes the state being switched to, so it is chosen from the
                     // italic flag as it was when the row was built.
                     edit(italic ? QStringLiteral("Not Italic") : QStringLiteral("Italic"),
                          [&](Text& t) { t.italic = !t.italic; });
                   });
    });
  });
}

}  // namespace zoetra
