// The caption text section on the real widgets: colours with their opacity bytes, the value texts,
// the editor and the presets, one undo step across controls, the font menu with its preview cache,
// the missing-font badge, the weight list and the style row; pictures in both themes.
#include "Views/Inspector/TextSection.h"

#include <gtest/gtest.h>

#include <QTest>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Views/ClipInspectorKit.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::undoNames;
using Text = ProjectSnapshot::Text;

const FontFace* anton() { return FontCatalogue::shared().named(QStringLiteral("Anton")); }

// Caption "c1", three seconds long, with `text` as its caption text; selected.
std::unique_ptr<ClipFixture> captionWith(Text text) {
  // A default Text{} therefore gives a caption reading "Hello". The editor test builds on it:
  // typing " world" at the end has to store "Hello world".
  if (text.string.isEmpty()) text.string = QStringLiteral("Hello");
  auto f = std::make_unique<ClipFixture>(
      std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, 3, 100, {{"text", text.json()}}}}}});
  f->select("c1");
  return f;
}

// Reads the document model rather than a widget, so a check made with it proves that a control's
// value was really stored. It returns a copy, and it dereferences without a check, so it needs
// clip "c1" to exist and to carry a text.
Text storedText(ClipFixture& f) { return *f.model().clip("c1")->text; }

// --- Colours ---

struct ColourCase {
  // Becomes the last part of the test's name, so GoogleTest needs it unique and made of letters,
  // digits and underscores.
  const char* name;
  // Runs on a default Text before the caption is built; an empty body keeps the defaults.
  std::function<void(Text&)> setUp;
  const char* control;
  // A slider's percentage or a well's colour, as the control writes it.
  std::variant<double, QString> written;
  // Picks the colour under test out of the stored text, so one test body can serve stroke, shadow,
  // text and box.
  std::function<QString(const Text&)> field;
  QString expected;
  const char* undoName;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

// Emits the control's own signal instead of moving the mouse, so the exact value in the table
// reaches the section. The type held by `written` chooses the control: a double goes to a slider,
// a QString to a colour well.
TEST_P(Colours, WriteTheColourWithTheRightAlpha) {
  const ColourCase& c = GetParam();
  Text text;
  c.setUp(text);
  auto f = captionWith(text);
  // get_if gives null when the variant holds the QString, which sends the well cases to the else
  // branch.
  if (const double* percent = std::get_if<double>(&c.written)) {
    auto* slider = f->find<GSlider>(c.control);
    ASSERT_NE(slider, nullptr);
    emit slider->valueWritten(*percent);
  } else {
    auto* well = f->find<GColorWell>(c.control);
    ASSERT_NE(well, nullptr);
    emit well->hexWritten(std::get<QString>(c.written));
  }
  f->settle();
  EXPECT_EQ(c.field(storedText(*f)), c.expected);
  // Comparing the whole list also proves that the write made one undo step and not several.
  EXPECT_EQ(undoNames(*f), std::vector<QString>{c.undoName});
}

// Shared by the three stroke cases.
const auto strokeColour = [](const Text& t) { return t.stroke.color; };

// Opacity cases turn a percentage into a byte and keep the colour: 50% of 255 is 127.5, stored as
// 128 (80 in hex), and 40% is 102 (66 in hex). Colour cases do the reverse: the well writes an
// alpha of FF, but the stored 66 stays, and the untouched default shadow keeps its 99. The
// transparent value is the exception, since it replaces colour and alpha together; the box starts
// as opaque red and ends as eight zeros.
const ColourCase colourCases[] = {
    {"StrokeOpacityOfAStoredAlpha", [](Text& t) { t.stroke.color = "#00000099"; }, "stroke.opacity", 50.0,
     strokeColour, "#00000080", "Stroke Opacity"},
    {"StrokeOpacityOfSixLowerCaseDigits", [](Text& t) { t.stroke.color = "#ff0000"; }, "stroke.opacity", 40.0,
     strokeColour, "#FF000066", "Stroke Opacity"},
    {"StrokeColourKeepsItsOpacity", [](Text& t) { t.stroke.color = "#00000066"; }, "stroke.color",
     QString("#00FF00FF"), strokeColour, "#00FF0066", "Stroke Color"},
    {"ShadowColourKeepsItsOpacity", [](Text&) {}, "shadow.color", QString("#FF0000FF"),
     [](const Text& t) { return t.shadow.color; }, "#FF000099", "Shadow Color"},
    {"TextTransparent", [](Text&) {}, "text.color", QString(GColorWell::transparentValue),
     [](const Text& t) { return t.color; }, "#00000000", "Text Color"},
    {"BoxTransparent", [](Text& t) { t.box.color = "#FF0000FF"; }, "box.color",
     QString(GColorWell::transparentValue), [](const Text& t) { return t.box.color; }, "#00000000",
     "Box Color"},
};

// The generator names each run after its case, so a failure shows as
// TextSection/Colours.WriteTheColourWithTheRightAlpha/TextTransparent rather than with an index.
INSTANTIATE_TEST_SUITE_P(TextSection, Colours, ::testing::ValuesIn(colourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stored byte 99 in hex is 153, and 153 / 255 is 60%. The shadow colour has six digits and no
// alpha, which counts as fully opaque, so its slider reads 100%.
TEST(TextSection, OpacitiesReadTheAlphaByteAndOnlyTextAndBoxOfferTransparent) {
  Text text;
  text.stroke.color = "#00000099";
  text.shadow.color = "#ff0000";
  auto f = captionWith(text);
  EXPECT_EQ(f->find<GSlider>("stroke.opacity")->accessibleValue(), "60%");
  EXPECT_EQ(f->find<GSlider>("shadow.opacity")->accessibleValue(), "100%");
  emit f->find<GSlider>("stroke.opacity")->valueWritten(50);
  f->settle();
  // The slider shows what was stored, not what was written: 50% became the byte 128, and 128 / 255
  // is 50.196%. The value keeps that fraction while the spoken text rounds it to 50%.
  EXPECT_NEAR(f->find<GSlider>("stroke.opacity")->value(), 50.2, 0.01);
  EXPECT_EQ(f->find<GSlider>("stroke.opacity")->accessibleValue(), "50%");
  // Only the first entry spells out its pair type; the loop's list takes its element type from it,
  // so the others can be bare braces.
  for (const auto& [well, offers] :
       {std::pair{"text.color", true}, {"box.color", true}, {"stroke.color", false}, {"shadow.color", false}})
    EXPECT_EQ(f->find<GColorWell>(well)->allowsTransparent(), offers) << well;
}

// An alpha is read only from exactly eight hex digits behind at most one hash. Seven or nine
// digits, a second hash, letters beyond F and an empty string read as 255. So do "+7", " 7" and
// "0x" in the alpha's place, which a lenient number parser might accept.
TEST(TextSection, AlphaReadsTwoHexDigitsAfterSixAndWritesHeldToAByte) {
  struct Read {
    const char* hex;
    int alpha;
  };
  for (const Read& r :
       {Read{"#12345678", 0x78}, Read{"12345678", 0x78}, Read{"#123456ab", 0xab}, Read{"#123456", 255},
        Read{"#1234567", 255}, Read{"#123456789", 255}, Read{"#123456+7", 255}, Read{"#123456 7", 255},
        Read{"#1234560x", 255}, Read{"#123456GG", 255}, Read{"", 255}, Read{"##12345678", 255}})
    EXPECT_EQ(TextSection::alpha(r.hex), r.alpha) << r.hex;
  // withAlpha replaces any alpha already there, writes capitals and adds a missing hash. 102
  // becomes 66, 300 is held to FF and -4 to 00. A three-digit colour is not expanded: its digits
  // are kept and the alpha follows them.
  EXPECT_EQ(TextSection::withAlpha("#ff0000", 102), "#FF000066");
  EXPECT_EQ(TextSection::withAlpha("00ff00ff", 300), "#00FF00FF");
  EXPECT_EQ(TextSection::withAlpha("#00ff00ff", -4), "#00FF0000");
  EXPECT_EQ(TextSection::withAlpha("#abc", 255), "#ABCFF");
}

// --- Value texts, size and shadow offset ---

TEST(TextSection, SpacingsReadAsPrintfTextsAndSizeRoundsThenStepsByTwo) {
  Text text;
  text.letterSpacing = 0.05;
  text.lineSpacing = 1.2;
  text.size = 47.5;
  auto f = captionWith(text);
  EXPECT_EQ(f->find<GSlider>("text.letter_spacing")->accessibleValue(), "+0.05 em");
  EXPECT_EQ(f->find<GSlider>("text.line_spacing")->accessibleValue(), "1.20×");
  // The sign is written out for positive values too, with two decimals; zero is the special case,
  // with neither sign nor decimals.
  for (const auto& [value, shown] : {std::pair{0.0, "0 em"}, {-0.1, "-0.10 em"}, {1.0, "+1.00 em"}})
    EXPECT_EQ(TextSection::letterSpacingText(value), shown);

  auto* size = f->find<GStepperField>("text.size");
  // The field shows 47.5 as 48, and the step starts from that shown number: one press stores 50,
  // not 49.5.
  EXPECT_EQ(size->value(), 48);
  testkit::click(size->increase());
  f->settle();
  EXPECT_EQ(storedText(*f).size, 50);
  EXPECT_EQ(undoNames(*f), std::vector<QString>{"Text Size"});

  // Moves the kit's clock past the one-second window in which changes join into one undo step.
  // Without it the offset would be folded into "Text Size" and the last name would be wrong.
  f->kit().advance(2);
  // One slider drives both axes: the vertical offset takes the value and the horizontal one half
  // of it, so 10 gives 10 and 5.
  emit f->find<GSlider>("shadow.offset")->valueWritten(10);
  f->settle();
  EXPECT_EQ(storedText(*f).shadow.offsetY, 10);
  EXPECT_EQ(storedText(*f).shadow.offsetX, 5);
  EXPECT_EQ(undoNames(*f).back(), "Shadow Offset");
}

// --- Editor, presets and one step across controls ---

TEST(TextSection, TheEditorCommitsOnceWhenFocusLeavesAndThePresetsConvert) {
  auto f = captionWith(Text{});
  auto* editor = f->find<GTextEditor>("text.caption");
  ASSERT_NE(editor, nullptr);
  // Qt gives keyboard focus only inside an active window, and this test depends on focus arriving
  // at the editor and leaving it again.
  f->host().activateWindow();
  editor->editor().setFocus();
  // Typing goes in at the cursor, so it has to stand behind "Hello" first.
  editor->editor().moveCursor(QTextCursor::End);
  QTest::keyClicks(&editor->editor(), " world");
  f->settle();
  EXPECT_EQ(f->undo().count(), 0) << "nothing before editing ends";
  // Moving the focus to another field is what ends the editing. The typed characters then arrive
  // in the document as a single step.
  f->find<GStepperField>("text.size")->entry().setFocus();
  f->settle();
  EXPECT_EQ(storedText(*f).string, "Hello world");
  EXPECT_EQ(undoNames(*f), std::vector<QString>{"Edit Text"});

  EXPECT_EQ(GTooltip::of(*f->find<GButton>("text.title"))->text(), "Meme caption pinned to the top");
  EXPECT_EQ(GTooltip::of(*f->find<GButton>("text.bottom"))->text(), "Meme caption pinned to the bottom");
  // Past the joining window again, so that the conversion gets a step of its own after "Edit
  // Text".
  f->kit().advance(2);
  testkit::click(*f->find<GButton>("text.title"));
  f->settle();
  EXPECT_EQ(undoNames(*f).back(), "Convert to Title Text");
  EXPECT_EQ(storedText(*f).preset, ProjectSnapshot::TextPreset::title);
}

// The clock is not advanced between the two changes, so they fall into one window. The joined step
// keeps the name of the change that opened it, even though the second one came from another
// control.
TEST(TextSection, ControlsChangedWithinASecondAreOneStepNamedByTheFirst) {
  auto f = captionWith(Text{});
  testkit::drag(*f->find<GSlider>("stroke.width"), 0, 10);
  f->settle();
  emit f->find<GColorWell>("text.color")->hexWritten("#FF0000FF");
  f->settle();
  EXPECT_EQ(storedText(*f).stroke.width, 10);
  EXPECT_EQ(storedText(*f).color, "#FF0000FF");
  ASSERT_EQ(undoNames(*f), std::vector<QString>{"Stroke Width"});
  // One undo has to take back both: the width returns to 0 and the colour to the default opaque
  // white.
  f->undo().undo();
  f->settle();
  EXPECT_EQ(storedText(*f).stroke.width, 0);
  EXPECT_EQ(storedText(*f).color, "#FFFFFFFF");
}

// --- Fonts ---

TEST(TextSection, TheFontMenuListsFortyOneFamiliesAndACaptionsOwnFontFirst) {
  const QList<GSelectOption> impact = TextSection::fontOptions("Impact");
  // An assertion that stops the test, because index 40 is read below.
  ASSERT_EQ(impact.size(), 41);
  EXPECT_EQ(TextSection::fonts().size(), 41);
  EXPECT_EQ(GSelectMenu::headerIndices(impact).size(), 5);
  EXPECT_EQ(impact[0].section, std::optional<QString>("Display"));
  EXPECT_EQ(impact[40].title, "American Typewriter");
  EXPECT_EQ(impact[40].section, std::optional<QString>("Handwritten & Fun"));
  for (const GSelectOption& option : impact)
    EXPECT_TRUE(option.previewFont.has_value()) << option.title.toStdString();

  // Neither name matches a listed family; "impact" shows that the match is case-sensitive. Such a
  // font gets a row of its own in front, under its own heading, which makes 42 rows and 6 headings
  // instead of 41 and 5. That row carries no preview font.
  for (const char* own : {"Papyrus", "impact"}) {
    const QList<GSelectOption> options = TextSection::fontOptions(own);
    ASSERT_EQ(options.size(), 42) << own;
    EXPECT_EQ(options[0].value, QString(own));
    EXPECT_EQ(options[0].title, own);
    EXPECT_EQ(options[0].section, std::optional<QString>("In This Project"));
    EXPECT_EQ(options[0].previewFont, std::nullopt);
    EXPECT_EQ(GSelectMenu::headerIndices(options).size(), 6);
  }
}

TEST(TextSection, EachPreviewFontIsMadeOncePerFamily) {
  // Fills the cache first, so the count taken next does not depend on which tests ran before; the
  // counter is shared and keeps growing, hence the comparison of differences.
  TextSection::fontOptions("Impact");
  const int made = TextSection::previewFontsMade();
  TextSection::fontOptions("Papyrus");
  TextSection::fontOptions("Impact");
  EXPECT_EQ(TextSection::previewFontsMade(), made);
  // A name that the font menu does not list, so the first request has to make a font and the
  // second has to find it.
  TextSection::previewFont("A family of this test's own");
  EXPECT_EQ(TextSection::previewFontsMade(), made + 1);
  TextSection::previewFont("A family of this test's own");
  EXPECT_EQ(TextSection::previewFontsMade(), made + 1);
}

TEST(TextSection, AnInstalledFontShowsNoBadgeAndAMissingOneNamesItsStandIn) {
  auto installed = captionWith(Text{});
  // Checked ahead of the skip because the title comes from the caption's stored name, whichever
  // faces the machine has.
  EXPECT_EQ(installed->find<GSelect>("text.font")->selectedTitle(), "Impact");
  // GTEST_SKIP leaves the test function here, so the checks below may rely on Anton being present.
  if (!anton()) GTEST_SKIP() << "the bundle's Anton face is not installed";
  EXPECT_EQ(installed->find<GBadge>("text.font.missing"), nullptr) << "Impact is the catalogue's Anton";

  Text papyrus;
  papyrus.font = "Papyrus";
  auto missing = captionWith(papyrus);
  auto* badge = missing->find<GBadge>("text.font.missing");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->text(), "Font missing: using Anton");
  EXPECT_EQ(badge->tone(), GBadgeTone::warning);
  // With the family missing there is no weight list. The font menu still shows the stored name,
  // through the extra row in front of the 41 families.
  EXPECT_EQ(missing->find<GSelect>("text.weight"), nullptr);
  EXPECT_EQ(missing->find<GSelect>("text.font")->selectedTitle(), "Papyrus");
  EXPECT_EQ(missing->find<GSelect>("text.font")->options().size(), 42);
}

TEST(TextSection, TheBadgeNamesTheFaceActuallyUsed) {
  const FontFace* dejaVu = FontCatalogue::shared().named(QStringLiteral("DejaVu Sans"));
  if (!dejaVu) GTEST_SKIP() << "DejaVu Sans is not installed";
  TextRasterizer::FaceChoice choice;
  choice.font.face = dejaVu;
  EXPECT_EQ(TextSection::missingFontText(choice), "Font missing: using DejaVu Sans");
  EXPECT_EQ(TextSection::missingFontText(TextRasterizer::FaceChoice{}), "Font missing");
}

TEST(TextSection, TheWeightRowOffersTheFamilysWeightsAndShowsTheNearest) {
  struct Near {
    int value;
    std::vector<int> weights;
    int nearest;
  };
  // 700 is equally far from 600 and 800, and the earlier weight wins; 750 is nearer to 800. A
  // family without weights gives the value back unchanged, and values outside the list go to its
  // closest end.
  for (const Near& n : {Near{700, {400, 600, 800}, 600}, Near{750, {400, 600, 800}, 800}, Near{300, {}, 300},
                        Near{900, {400}, 400}, Near{100, {400, 700}, 400}})
    EXPECT_EQ(TextSection::nearest(n.value, n.weights), n.nearest) << n.value;
  EXPECT_EQ(TextRasterizer::weightName(600), "Semibold");

  if (TextSection::weights("Inter").size() != 9) GTEST_SKIP() << "Inter's nine weights are not installed";
  Text inter;
  inter.font = "Inter";
  // Not one of the family's weights, so the list has to fall back on the nearest one for display.
  inter.weight = 650;
  auto f = captionWith(inter);
  auto* weight = f->find<GSelect>("text.weight");
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->options().size(), 9);
  EXPECT_EQ(weight->selection(), 600) << "650 lies between 600 and 700: the earlier wins";
  EXPECT_EQ(weight->selectedTitle(), "Semibold");
  testkit::choose(*weight, "Extra Bold");
  f->settle();
  EXPECT_EQ(storedText(*f).weight, 800);
  EXPECT_EQ(undoNames(*f), std::vector<QString>{"Font Weight"});
}

TEST(TextSection, BoldAndItalicNameTheStateTheyProduce) {
  struct Press {
    const char* button;
    std::int64_t weight;
    bool italic;
    bool shownOn;
    std::int64_t writtenWeight;
    bool writtenItalic;
    const char* undoName;
  };
  // Bold counts as on at 600 but not at 500. A press writes fixed weights and not the former one:
  // switching off stores 400 and switching on stores 700, so 600 does not come back by pressing
  // twice. Italic flips its flag and leaves the weight alone.
  for (const Press& p : {Press{"text.bold", 600, false, true, 400, false, "Not Bold"},
                         Press{"text.bold", 500, false, false, 700, false, "Bold"},
                         Press{"text.italic", 400, false, false, 400, true, "Italic"},
                         Press{"text.italic", 400, true, true, 400, false, "Not Italic"}}) {
    Text text;
    text.weight = p.weight;
    text.italic = p.italic;
    auto f = captionWith(text);
    auto* button = f->find<GIconButton>(p.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isOn(), p.shownOn) << p.undoName;
    testkit::click(*button);
    f->settle();
    EXPECT_EQ(storedText(*f).weight, p.writtenWeight) << p.undoName;
    EXPECT_EQ(storedText(*f).italic, p.writtenItalic) << p.undoName;
    EXPECT_EQ(undoNames(*f), std::vector<QString>{p.undoName});
  }
}

// --- Pictures ---

TEST(TextSection, Pictures) {
  Text text;
  text.stroke.width = 4;
  text.stroke.color = "#00000099";
  text.shadow.offsetY = 6;
  text.shadow.offsetX = 3;
  text.box.color = "#1A1F71CC";
  text.box.padding = 12;
  auto f = captionWith(text);
  Text papyrus;
  papyrus.font = "Papyrus";
  auto missing = captionWith(papyrus);
  for (bool dark : {false, true}) {
    testkit::picture(f->host(), "text-section", dark);
    const QImage image = testkit::picture(missing->host(), "text-section-missing-font", dark);
    auto* badge = missing->find<GBadge>("text.font.missing");
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisibleTo(&missing->host()));
    // Looks into the picture itself: something must be drawn where the badge lies, beyond the
    // widget merely counting as visible.
    EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(*badge, missing->host())));
    auto* font = f->find<GSelect>("text.font");
    font->setOpen(true);
    f->settle();
    testkit::picture(f->host(), "text-section-font-menu", dark);
    // Closed again so that the next theme's plain picture starts without the menu.
    font->setOpen(false);
    f->settle();
  }
}

}  // namespace
}  // namespace zoetra
