// Tests of captions and caption animation presets on a real project, measured by a stand-in layout
// (each character 0.6 of the size wide, each line 1.2 of it high) so the fitting is exact, and once
// by the caption renderer's own layout when its fonts are installed.
#include <gtest/gtest.h>

#include <cmath>

#include "App/Edits/KeyframeLists.h"
#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "EditTestKit.h"
#include "Render/TextRasterizer.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditDocument;
using testing::nextTurn;
using testing::TrackRow;
using json = nlohmann::json;
using TextPreset = ProjectSnapshot::TextPreset;
using KP = ProjectSnapshot::KeyProperty;
using Interp = ProjectSnapshot::Interp;

using testing::kSecond;

// Width follows the longest line and height the number of lines, both rounded up to whole pixels.
// An empty string still splits into one empty line, so it measures 0 wide and one line high. Font
// and stroke play no part.
TextSize fakeSize(const ProjectSnapshot::Text& text) {
  const QStringList lines = text.string.split(QLatin1Char('\n'));
  qsizetype longest = 0;
  for (const QString& line : lines) longest = std::max(longest, line.size());
  return {static_cast<int>(std::ceil(static_cast<double>(longest) * text.size * 0.6)),
          static_cast<int>(std::ceil(static_cast<double>(lines.size()) * text.size * 1.2))};
}

// Holds the function as the callback type, ready to be handed to a document or straight to
// applyStyle.
const TextMeasure kFake = fakeSize;

ProjectSnapshot::Canvas canvasOf(std::int64_t width, std::int64_t height) {
  ProjectSnapshot::Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

TEST(CaptionStyle, PresetsSizeFromTheHeightAndShrinkAtMostTwelveTimes) {
  struct Row {
    const char* name;
    QString string;
    ProjectSnapshot::Canvas canvas;
    double size, stroke;
  };
  // The start size is 14% of the canvas height, 0.14 × 270 = 37.8, and each shrink multiplies it
  // by 0.88. Twelve of them leave about 8.15.
  const double floor12 = 37.8 * std::pow(0.88, 12);
  // The stroke is 8% of the final size but at least 1: 8.15 × 0.08 = 0.65 becomes 1. On the
  // 80-pixel canvas 14% is 11.2, raised to 12. That minimum applies to the starting size, since
  // shrinking goes below it in the 400-character row, where the text is still far too wide at the
  // end.
  for (const Row& row : std::vector<Row>{
           {"fits", QStringLiteral("Top text"), canvasOf(480, 270), 37.8, 3.024},
           // 20 characters are 453.6 wide at 37.8, over the 451 limit; one shrink fits.
           {"one shrink", QString(20, QLatin1Char('W')), canvasOf(480, 270), 37.8 * 0.88, 37.8 * 0.88 * 0.08},
           {"twelve shrinks and no more", QString(400, QLatin1Char('W')), canvasOf(480, 270), floor12,
            std::max(floor12 * 0.08, 1.0)},
           {"floors on a low canvas", QStringLiteral("Hi"), canvasOf(480, 80), 12, 1},
       }) {
    ProjectSnapshot::Text text;
    text.string = row.string;
    // Counts the layout calls. Twelve are expected in every row, so the fitting measures a fixed
    // number of times and does not stop early once the text fits.
    int measured = 0;
    DocumentWindowModel::applyStyle(TextPreset::bottom, text, row.canvas,
                                    [&](const ProjectSnapshot::Text& t) {
                                      ++measured;
                                      return fakeSize(t);
                                    });
    EXPECT_NEAR(text.size, row.size, 1e-9) << row.name;
    EXPECT_NEAR(text.stroke.width, row.stroke, 1e-9) << row.name;
    EXPECT_EQ(measured, 12) << row.name;
    EXPECT_TRUE(text.allCaps) << row.name;
    EXPECT_EQ(text.preset, TextPreset::bottom) << row.name;
  }
  // With no preset, styling leaves the text exactly as it was, size and stroke included.
  ProjectSnapshot::Text plain;
  DocumentWindowModel::applyStyle(TextPreset::none, plain, canvasOf(480, 270), kFake);
  EXPECT_EQ(plain, ProjectSnapshot::Text{});
}

TEST(CaptionStyle, PresetCaptionsSitFourPercentInsideTheCanvas) {
  ProjectSnapshot::Text text;
  // The placement relies on the height already stored in the text and does not measure, so a
  // caller has to fill it in beforehand.
  text.height = 54;
  // Deliberately far from the defaults: without a preset it must come back unchanged, while a
  // preset replaces all of it, including horizontal position, scale and rotation.
  const ProjectSnapshot::Transform kept{0.2, 0.3, 2, 45};
  const ProjectSnapshot::Canvas canvas = canvasOf(480, 270);
  EXPECT_EQ(DocumentWindowModel::presetTransform(TextPreset::none, text, canvas, kept), kept);
  const ProjectSnapshot::Transform title =
      DocumentWindowModel::presetTransform(TextPreset::title, text, canvas, kept);
  // The margin is 4% of 270, which is 10.8, and the centre lies half the text height, 27, further
  // in. That gives y = 37.8 / 270 = 0.14 for the title and, mirrored, 232.2 / 270 = 0.86 for the
  // bottom caption.
  EXPECT_EQ(title, (ProjectSnapshot::Transform{0.5, (10.8 + 27) / 270, 1, 0}));
  const ProjectSnapshot::Transform bottom =
      DocumentWindowModel::presetTransform(TextPreset::bottom, text, canvas, kept);
  EXPECT_DOUBLE_EQ(bottom.y, (259.2 - 27) / 270);
}

// Ten seconds of one clip; captions measured by the stand-in layout.
struct CaptionDocument : EditDocument {
  explicit CaptionDocument(std::vector<TrackRow> tracks = {{"t1", {{"c1", 0, 10}}}})
      : EditDocument(std::move(tracks), json::array(), kFake) {}

  // Needs at least one edit to have been sent, because back() on an empty list is undefined.
  const json& lastOp() const { return kit.applied.back().op; }
  // Finds the new caption through the id in the last edit's second operation, so it has to be
  // called right after addText, before another command is sent. The result is a copy and keeps the
  // caption's state at that moment for later comparison.
  ProjectSnapshot::Clip added() const {
    return *model->clip(QString::fromStdString(lastOp()["ops"][1]["clip"]["id"]));
  }
};

TEST(Captions, ATitleCaptionIsStyledPlacedSelectedAndOpenedForEditing) {
  CaptionDocument f;
  // A banner left by an earlier refusal must not stop what follows a successful add.
  f.model->setClip("nope", {{"opacity_pct", 10}}, "Opacity");
  ASSERT_TRUE(f.model->panelState().banner().has_value());
  // Hidden on purpose, so that finding it visible afterwards proves that adding a caption opens
  // it.
  f.model->panelState().setInspectorVisible(false);
  f.model->setPlayhead(2 * kSecond);

  f.model->addText(TextPreset::title);
  const json& op = f.lastOp();
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Add Text"));
  EXPECT_EQ(op["ops"][0]["name"], "Text 2");
  const json& clip = op["ops"][1]["clip"];
  // Three seconds, at 705'600'000 ticks each.
  EXPECT_EQ(clip["source_out"], 2'116'800'000);
  EXPECT_EQ(clip["start"], 2 * kSecond);
  EXPECT_FALSE(clip.contains("asset"));
  EXPECT_EQ(clip["text"]["string"], "Top text");
  EXPECT_EQ(clip["text"]["font"], "Impact");
  // These numbers are read from the edit as it was sent, so a very tight tolerance holds. Values
  // read back from the engine get a wider one in the tests below.
  EXPECT_NEAR(clip["text"]["size"].get<double>(), 37.8, 1e-12);
  EXPECT_NEAR(clip["text"]["stroke"]["width"].get<double>(), 3.024, 1e-12);
  EXPECT_EQ(clip["text"]["all_caps"], true);
  EXPECT_EQ(clip["text"]["preset"], "title");
  EXPECT_EQ(clip["text"]["width"], 182);  // 8 × 37.8 × 0.6 = 181.44
  EXPECT_EQ(clip["text"]["height"], 46);  // 45.36
  // The centre uses the measured height rounded up to 46, so half of it is 23. Placement therefore
  // has to come after styling and measuring.
  EXPECT_EQ(clip["transform"],
            json({{"x", 0.5}, {"y", (10.8 + 23) / 270}, {"scale", 1.0}, {"rotation", 0.0}}));

  const QString id = QString::fromStdString(clip["id"]);
  EXPECT_EQ(f.model->selectedClipID(), id);
  EXPECT_EQ(f.model->panelState().inspector(), InspectorTab::clip);
  EXPECT_TRUE(f.model->panelState().inspectorVisible());
  // The canvas is asked to open this very caption for typing, because its string is only the
  // preset's placeholder.
  EXPECT_EQ(f.model->canvasTools().captionEditRequest(), id);
  EXPECT_EQ(f.model->clip(id)->text->preset, TextPreset::title);
  const std::vector<std::string> events = f.kit.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "milestone.reached milestone=first_caption"), 1);
}

TEST(Captions, AGivenStringWithoutAPresetStaysPlainAndCentred) {
  CaptionDocument f;
  f.model->addText(TextPreset::none, QStringLiteral("Hello"));
  const ProjectSnapshot::Clip caption = f.added();
  // Without a preset the size is the record's default of 48 and not a share of the canvas height,
  // and the transform stays the default one.
  EXPECT_EQ(caption.text->size, 48);
  EXPECT_EQ(caption.text->stroke.width, 0);
  EXPECT_FALSE(caption.text->allCaps);
  EXPECT_EQ(caption.transform, ProjectSnapshot::Transform{});
  EXPECT_EQ(f.model->selectedClipID(), caption.id);
  // A caption that arrives with its string is selected, but the canvas is not asked to open it for
  // typing.
  EXPECT_EQ(f.model->canvasTools().captionEditRequest(), std::nullopt);
}

TEST(Captions, StartAtThePlayheadButHalfASecondBeforeTheEndAtTheLatest) {
  struct Row {
    const char* name;
    std::vector<TrackRow> tracks;
    std::int64_t playhead, start;
  };
  // The latest start is half a second before the end: 20 s on a ten-second project becomes 9.5 s.
  // For 0.4 s of material that would be −0.1 s, so the start is held at 0.
  for (const Row& row :
       std::vector<Row>{{"inside", {{"t1", {{"c1", 0, 10}}}}, 3 * kSecond, 3 * kSecond},
                        {"past the end", {{"t1", {{"c1", 0, 10}}}}, 20 * kSecond, 9 * kSecond + kSecond / 2},
                        {"under half a second", {{"t1", {{"c1", 0, 0.4}}}}, kSecond, 0}}) {
    CaptionDocument f(row.tracks);
    f.model->setPlayhead(row.playhead);
    f.model->addText(TextPreset::bottom);
    EXPECT_EQ(f.lastOp()["ops"][1]["clip"]["start"], row.start) << row.name;
  }
}

TEST(Captions, SetTextWritesOnlyChangesAndKeepsAPresetCaptionsPlace) {
  CaptionDocument f;
  f.model->addText(TextPreset::bottom);
  ProjectSnapshot::Clip caption = f.added();
  // Lets the add finish its turn before the undo count is taken as the baseline.
  nextTurn();
  const int steps = f.undo().count();
  const std::size_t sent = f.kit.applied.size();
  // Four calls without effect: unchanged text, an unknown clip twice, and a clip that has no
  // caption to convert. Neither an edit nor an undo step may result.
  f.model->setText(caption.id, *caption.text, "Edit Text");
  f.model->setText("nope", *caption.text, "Edit Text");
  f.model->convertText("nope", TextPreset::title);
  f.model->convertText("c1", TextPreset::title);
  EXPECT_EQ(f.kit.applied.size(), sent);
  EXPECT_EQ(f.undo().count(), steps);

  // Two lines: the bottom edge stays 4% above the canvas bottom, so the centre moves up.
  ProjectSnapshot::Text twoLines = *caption.text;
  twoLines.string = QStringLiteral("BOTTOM\nTEXT");
  f.model->setText(caption.id, twoLines, "Edit Text");
  // Text and transform travel in one edit, so undo cannot bring back the old string while leaving
  // the new position.
  EXPECT_EQ(f.kit.applied.back().coalesce, "clip:" + caption.id + ":text,transform");
  const ProjectSnapshot::Clip moved = *f.model->clip(caption.id);
  EXPECT_EQ(moved.text->height, 2 * caption.text->height - 1);  // ceil(2 × 45.36) = 91
  EXPECT_LT(moved.transform.y, caption.transform.y);
  // Adding half the height to the centre gives the bottom edge, which has to stay at 0.96 × 270 =
  // 259.2. With 91 pixels of height the centre moves from 236.2 up to 213.7.
  EXPECT_NEAR(moved.transform.y * 270 + moved.text->height / 2.0, 0.96 * 270, 1e-4);
}

TEST(Captions, ConvertingRestylesOrFreesACaption) {
  CaptionDocument f;
  f.model->addText(TextPreset::title);
  const ProjectSnapshot::Clip title = f.added();
  // Freeing removes just the preset mark. Size, capitals and position stay, and the edit carries
  // no transform at all, so the caption does not jump.
  f.model->convertText(title.id, TextPreset::none);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Free Text"));
  EXPECT_FALSE(f.lastOp().contains("transform"));
  const ProjectSnapshot::Clip freed = *f.model->clip(title.id);
  EXPECT_EQ(freed.text->preset, TextPreset::none);
  EXPECT_EQ(freed.text->size, title.text->size);
  EXPECT_TRUE(freed.text->allCaps);
  EXPECT_EQ(freed.transform, title.transform);

  f.model->addText(TextPreset::none, QStringLiteral("plain"));
  const ProjectSnapshot::Clip plain = f.added();
  f.model->convertText(plain.id, TextPreset::bottom);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Convert to Bottom Text"));
  const ProjectSnapshot::Clip bottom = *f.model->clip(plain.id);
  // The plain caption's 48 is replaced by the preset's 14% of the height. The tolerance allows for
  // rounding in the stored project.
  EXPECT_NEAR(bottom.text->size, 37.8, 1e-5);
  EXPECT_GT(bottom.transform.y, 0.5);
}

TEST(Captions, TheRenderersLayoutMeasuresWhatIsWritten) {
  ProjectSnapshot::Text probe;
  probe.string = QStringLiteral("Top text");
  // The measured numbers depend on the installed font, so without the caption face the test is
  // skipped and does not fail.
  if (!TextRasterizer::layout(probe).fontFound) GTEST_SKIP() << "the caption face is not installed";
  EditDocument f({{"t1", {{"c1", 0, 10}}}});
  f.model->addText(TextPreset::title);
  const ProjectSnapshot::Text written = *f.model->selectedClip()->text;
  EXPECT_EQ(written.font, QStringLiteral("Impact"));
  EXPECT_LE(written.size, 37.8 + 1e-6);
  EXPECT_LE(written.width, 451);
  EXPECT_GT(written.height, 0);
  // Laying out the stored caption again must give the stored width and height. This would fail if
  // the size were measured before the last shrink, or with another layout than the one that draws.
  const TextRasterizer::Layout again = TextRasterizer::layout(written);
  EXPECT_EQ(written.width, again.width);
  EXPECT_EQ(written.height, again.height);
}

TEST(TextAnimationPresets, NamesAndDefaultLengths) {
  // The thirteen include none. Raw names have to map back to the same value, and lookup respects
  // case, so "Pop" is not found.
  EXPECT_EQ(allTextAnimations.size(), 13u);
  for (const TextAnimation each : allTextAnimations) {
    EXPECT_EQ(textAnimationFromRaw(rawValue(each)), each);
    EXPECT_EQ(hasDirection(each), each == TextAnimation::slideIn);
  }
  EXPECT_EQ(textAnimationFromRaw(QStringLiteral("Pop")), std::nullopt);
  EXPECT_EQ(title(TextAnimation::fadeWords), QStringLiteral("Word by Word"));
  EXPECT_EQ(group(TextAnimation::lettersDrop), QStringLiteral("Letter by letter"));
  EXPECT_EQ(group(TextAnimation::none), std::nullopt);
  EXPECT_EQ(title(AnimationDirection::bottom), QStringLiteral("Bottom"));

  struct Row {
    QString string;
    double typewriter, words, letters;
  };
  // Typing takes 0.05 s per character, words 0.25 s each and letters 0.06 s each. "Hello world"
  // has 11 characters and 2 words: 0.55, 0.5 and 0.66 s. An empty string gets the minimums of 0.4,
  // 0.25 and 0.6 s. Sixty letters would need 3.6 s letter by letter and are held to 3.
  for (const Row& row : std::vector<Row>{
           {QStringLiteral("Hello world"), 0.55, 0.5, 0.66},
           {QString(), 0.4, 0.25, 0.6},
           {QString(60, QLatin1Char('a')), 3.0, 0.25, 3.0},
           // Fourteen clusters: an accent and a skin tone join their letters; tabs and line breaks
           // separate four words.
           {QStringLiteral("Cafe\u0301\t\U0001F44D\U0001F3FD\nok  abc"), 0.7, 1.0, 0.84},
       }) {
    ProjectSnapshot::Text text;
    text.string = row.string;
    EXPECT_NEAR(DocumentWindowModel::defaultSeconds(TextAnimation::typewriter, text), row.typewriter, 1e-12)
        << row.string.toStdString();
    EXPECT_NEAR(DocumentWindowModel::defaultSeconds(TextAnimation::fadeWords, text), row.words, 1e-12)
        << row.string.toStdString();
    EXPECT_NEAR(DocumentWindowModel::defaultSeconds(TextAnimation::lettersPop, text), row.letters, 1e-12)
        << row.string.toStdString();
  }
}

// Writes each keyframe as property@ticks=value:curve, in stored order and with a trailing space,
// so that one string comparison covers order, times, values and curves. Six significant digits
// hide the rounding that stored values pick up.
std::string describeKeysAndCurves(const std::vector<ProjectSnapshot::Keyframe>& keys) {
  std::string text;
  for (const ProjectSnapshot::Keyframe& k : keys) {
    text += std::string(snapshot::rawValue(k.property)) + "@" + std::to_string(k.t) + "=" +
            QString::number(k.value, 'g', 6).toStdString() + ":" + std::string(snapshot::rawValue(k.interp)) +
            " ";
  }
  return text;
}

// A caption "cap" of `seconds` on a ten-second project, at the given transform.
struct AnimatedCaption : CaptionDocument {
  // The caption sits on its own track above the ten-second clip, so its length can be chosen
  // without changing the length of the project.
  explicit AnimatedCaption(double seconds = 2,
                           json transform = {{"x", 0.5}, {"y", 0.5}, {"scale", 1}, {"rotation", 0}})
      : CaptionDocument(
            {{"t1", {{"c1", 0, 10}}},
             {"t2",
              {ClipRow{"cap", 0, seconds, 100, json{{"text", caption()}, {"transform", transform}}}}}}) {}

  // Static because it is called while the base class is still being constructed, when no member of
  // this object may be used yet.
  static json caption() {
    ProjectSnapshot::Text text;
    text.string = QStringLiteral("Hello world");
    return text.json();
  }
  ProjectSnapshot::Clip cap() const { return *model->clip("cap"); }
};

TEST(TextAnimationPresets, PopWritesItsKeyframesAndReadsBack) {
  // The caption is off-centre, yet no position key appears below: pop leaves the position alone.
  AnimatedCaption f(1, {{"x", 0.25}, {"y", 0.5}, {"scale", 1}, {"rotation", 0}});
  f.model->applyTextAnimation("cap", TextAnimation::pop);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Text Animation: Pop"));
  EXPECT_EQ(f.kit.applied.back().coalesce, QStringLiteral("clip:cap:keyframes,text"));
  // The default length is 0.4 s, so the last key is at 282'240'000. The scale overshoots to 1.12
  // at 0.25 s before settling on the clip's own 1, and the opacity is already full after 0.12 s.
  EXPECT_EQ(
      describeKeysAndCurves(f.cap().keyframes),
      "opacity@0=0:linear opacity@84672000=100:linear scale@0=0.2:ease_out scale@176400000=1.12:ease_in_out "
      "scale@282240000=1:linear ");
  EXPECT_EQ(DocumentWindowModel::textAnimation(f.cap()), TextAnimation::pop);
  // The length is recovered from the keyframes. Pop has no direction, so left is reported as the
  // default.
  EXPECT_EQ(DocumentWindowModel::textAnimationOptions(f.cap()),
            (TextAnimationOptions{0.4, AnimationDirection::left}));

  // A new preset drops every keyframe there was; none removes the animation.
  f.model->applyTextAnimation("cap", TextAnimation::lettersDrop);
  // 0.66 s, truncated: 0.66 is a hair under itself in binary.
  EXPECT_EQ(describeKeysAndCurves(f.cap().keyframes), "reveal@0=0:linear reveal@465695999=1:linear ");
  EXPECT_EQ(f.cap().text->revealStyle, ProjectSnapshot::RevealStyle::drop);
  // The last key is one tick short of 0.66 s, yet the length reads back as exactly 0.66. Reading
  // therefore rounds, which keeps the length from creeping down each time a preset is applied
  // again.
  EXPECT_EQ(DocumentWindowModel::textAnimationOptions(f.cap())->seconds, 0.66);
  f.model->applyTextAnimation("cap", TextAnimation::none);
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Remove Text Animation"));
  EXPECT_TRUE(f.cap().keyframes.empty());
  // Removal also puts the reveal style back. Otherwise the drop style would linger on a caption
  // without animation.
  EXPECT_EQ(f.cap().text->revealStyle, ProjectSnapshot::RevealStyle::typing);

  const std::size_t sent = f.kit.applied.size();
  f.model->applyTextAnimation("nope", TextAnimation::pop);
  f.model->applyTextAnimation("c1", TextAnimation::pop);
  EXPECT_EQ(f.kit.applied.size(), sent);
}

TEST(TextAnimationPresets, LengthsStayBetweenATenthAndTheClip) {
  AnimatedCaption f(0.3);
  f.model->applyTextAnimation("cap", TextAnimation::fadeIn,
                              TextAnimationOptions{0.05, AnimationDirection::left});
  // The requested 0.05 s is raised to a tenth of a second, 70'560'000 ticks.
  EXPECT_EQ(describeKeysAndCurves(f.cap().keyframes), "opacity@0=0:ease_in_out opacity@70560000=100:linear ");
  f.model->applyTextAnimation("cap", TextAnimation::bounce);
  // Bounce is cut to the clip's 0.3 s, and its inner keys move with it at 45, 64, 79 and 90% of
  // that length. The values are offsets from the caption's own y of 0.5: it starts 0.45 above,
  // rebounds by 0.08 and then by 0.02. The fade's opacity keys are gone.
  EXPECT_EQ(describeKeysAndCurves(f.cap().keyframes),
            "y@0=0.05:ease_in y@95256000=0.5:ease_out y@135475200=0.42:ease_in y@167227200=0.5:ease_out "
            "y@190512000=0.48:ease_in y@211679999=0.5:linear ");
}

TEST(TextAnimationPresets, SlidingInKeepsItsDirectionWhenAppliedAgain) {
  AnimatedCaption f;
  f.model->applyTextAnimation("cap", TextAnimation::slideIn,
                              TextAnimationOptions{0.7, AnimationDirection::top});
  // From the top the caption starts outside the canvas at y = −0.1 and ends at its own 0.5.
  // Opacity is full at 40% of the 0.7 s. Both times fall one tick short because they are
  // truncated.
  EXPECT_EQ(describeKeysAndCurves(f.cap().keyframes),
            "opacity@0=0:linear opacity@197567999=100:linear y@0=-0.1:ease_out y@493919999=0.5:linear ");
  EXPECT_EQ(DocumentWindowModel::textAnimationOptions(f.cap()),
            (TextAnimationOptions{0.7, AnimationDirection::top}));
  f.kit.advance(2);
  // Applied without options, the preset takes length and direction from the keyframes already on
  // the clip, so 0.7 s from the top survives. Explicit options, as in the next call, win over
  // them.
  f.model->applyTextAnimation("cap", TextAnimation::slideIn);
  EXPECT_EQ(DocumentWindowModel::textAnimationOptions(f.cap()),
            (TextAnimationOptions{0.7, AnimationDirection::top}));
  f.model->applyTextAnimation("cap", TextAnimation::slideIn,
                              TextAnimationOptions{0.5, AnimationDirection::right});
  EXPECT_EQ(DocumentWindowModel::textAnimationOptions(f.cap()),
            (TextAnimationOptions{0.5, AnimationDirection::right}));
}

TEST(TextAnimationPresets, RecognitionFollowsItsRulesInOrder) {
  using RevealStyle = ProjectSnapshot::RevealStyle;
  // Builds a clip with a caption and one key per pair, all at time 0. Recognition can then depend
  // only on which properties are keyed, on their values and on the caption's reveal settings.
  auto keyed = [](std::vector<std::pair<KP, double>> keys) {
    ProjectSnapshot::Clip clip;
    clip.text = ProjectSnapshot::Text{};
    for (const auto& [property, value] : keys) clip.keyframes.push_back(keyframes::make(property, 0, value));
    return clip;
  };
  ProjectSnapshot::Clip words = keyed({{KP::reveal, 0}});
  words.text->revealByWords = true;
  // The extra x key would point towards a slide, so this clip shows that reveal is looked at first
  // and that the reveal style then picks the preset.
  ProjectSnapshot::Clip rising = keyed({{KP::reveal, 0}, {KP::x, 0}});
  rising.text->revealStyle = RevealStyle::rise;
  // A reveal key on a clip without a caption must not lead to reading the missing text. It counts
  // as the typewriter.
  ProjectSnapshot::Clip bare = keyed({{KP::reveal, 0}});
  bare.text.reset();
  struct Row {
    const char* name;
    ProjectSnapshot::Clip clip;
    TextAnimation recognised;
  };
  // Several rows satisfy more than one rule, so the order decides. Rotation with scale is tested
  // before scale alone, or the spin would pass for a pop. For scale alone the first value decides:
  // 2.5 shrinks into place and is a zoom, 0.2 grows and is a pop. A lone y is a bounce, while a
  // lone x matches nothing.
  for (const Row& row : std::vector<Row>{
           {"words", words, TextAnimation::fadeWords},
           {"reveal wins over the rest", rising, TextAnimation::lettersRise},
           {"reveal without a caption", bare, TextAnimation::typewriter},
           {"rotation and scale", keyed({{KP::rotation, 0}, {KP::scale, 1}, {KP::opacity, 0}}),
            TextAnimation::spinIn},
           {"scale from above", keyed({{KP::scale, 2.5}, {KP::opacity, 0}}), TextAnimation::zoomIn},
           {"scale from below", keyed({{KP::scale, 0.2}, {KP::opacity, 0}}), TextAnimation::pop},
           {"position and opacity", keyed({{KP::x, 0}, {KP::opacity, 0}}), TextAnimation::slideIn},
           {"only y", keyed({{KP::y, 0}}), TextAnimation::bounce},
           {"only opacity", keyed({{KP::opacity, 0}}), TextAnimation::fadeIn},
           {"x without opacity", keyed({{KP::x, 0}}), TextAnimation::none},
           {"nothing", keyed({}), TextAnimation::none},
       }) {
    EXPECT_EQ(DocumentWindowModel::textAnimation(row.clip), row.recognised) << row.name;
    // Options exist exactly when a preset was recognised, so a caller can tell hand-made keyframes
    // from a preset by their absence.
    EXPECT_EQ(DocumentWindowModel::textAnimationOptions(row.clip).has_value(),
              row.recognised != TextAnimation::none)
        << row.name;
  }
}

}  // namespace
}  // namespace zoetra
