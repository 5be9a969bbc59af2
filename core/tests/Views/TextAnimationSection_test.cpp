// The caption animation section on the real widgets: the lengths a chosen preset gets from the
// caption's text, the slider and the From row coming and going with the preset, what a preset
// chosen again or a side or length change keeps, and a stored length beyond the slider's range.
#include <gtest/gtest.h>

#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "Views/ClipInspectorKit.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using json = nlohmann::json;

// Caption "c1" reading `string`, `seconds` long, selected.
std::unique_ptr<ClipFixture> captionReading(const QString& string, double seconds = 10) {
  auto f = std::make_unique<ClipFixture>(std::vector<testkit::TrackRow>{
      {"t1", {{"c1", 0, seconds, 100, {{"text", {{"string", string.toStdString()}}}}}}}});
  // The caption has to be selected before the tests look for the section's widgets.
  f->select("c1");
  return f;
}

// Reads the clip in the model, not the widgets, so it shows what an edit really stored. Without a
// recognised preset it records a failure and returns default options, so the caller carries on
// instead of dereferencing an empty value.
TextAnimationOptions storedOptions(ClipFixture& f) {
  const std::optional<TextAnimationOptions> options =
      DocumentWindowSlices::textAnimationOptions(*f.model().clip("c1"));
  EXPECT_TRUE(options.has_value()) << "no recognised preset";
  return options.value_or(TextAnimationOptions{});
}

GSelect* style(ClipFixture& f) { return f.find<GSelect>("animation.style"); }

// `preset` is the title picked in the menu, `seconds` the length expected in the model and `shown`
// the same length as the slider words it.
struct LengthCase {
  const char* name;
  QString string;
  const char* preset;
  double seconds;
  const char* shown;
};

class PresetLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PresetLength, AChosenPresetLastsByTheCaptionsText) {
  const LengthCase& c = GetParam();
  auto f = captionReading(c.string);
  testkit::choose(*style(*f), c.preset);
  // The edit has to settle before the model, the slider and the undo list are read.
  f->settle();
  EXPECT_NEAR(storedOptions(*f).seconds, c.seconds, 1e-9);
  auto* duration = f->find<GSlider>("animation.duration");
  ASSERT_NE(duration, nullptr);
  EXPECT_EQ(duration->accessibleValue(), c.shown);
  EXPECT_EQ(f->undo().text(0), QStringLiteral("Text Animation: ") + c.preset);
}

// The figures fit a rate per unit with a floor. Typewriter: 30 characters at 0.05 give 1.5, while
// 4 would give 0.2 and get 0.4. Letters Pop: 100 at 0.03 give 3.0, while 5 would give 0.15 and get
// 0.6. Word by Word: three words at 0.25 give 0.75, so the doubled spaces add no empty words.
const LengthCase lengths[] = {
    {"TypewriterThirty", QString(30, u'x'), "Typewriter", 1.5, "1.50 s"},
    {"TypewriterFour", "abcd", "Typewriter", 0.4, "0.40 s"},
    {"LettersPopHundred", QString(100, u'x'), "Letters Pop", 3.0, "3.00 s"},
    {"LettersPopFive", "abcde", "Letters Pop", 0.6, "0.60 s"},
    {"WordByWordDoubleSpaces", "one  two  three", "Word by Word", 0.75, "0.75 s"},
    {"Pop", "Hello", "Pop", 0.4, "0.40 s"},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TextAnimation, PresetLength, ::testing::ValuesIn(lengths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextAnimation, NoneRemovesTheSliderAndSlideInAddsFrom) {
  auto f = captionReading("Hello");
  EXPECT_EQ(style(*f)->selection().toString(), "none");
  // With no preset the widgets are absent, not just disabled: the lookup gives null.
  EXPECT_EQ(f->find<GSlider>("animation.duration"), nullptr);
  EXPECT_EQ(f->find<GSelect>("animation.from"), nullptr);

  testkit::choose(*style(*f), "Slide In");
  f->settle();
  EXPECT_EQ(style(*f)->selection().toString(), "slideIn");
  ASSERT_NE(f->find<GSelect>("animation.from"), nullptr);
  EXPECT_EQ(f->find<GSelect>("animation.from")->selection().toString(), "left");
  EXPECT_EQ(f->find<GSlider>("animation.duration")->accessibleValue(), "0.50 s");

  f->kit().advance(2);
  testkit::choose(*style(*f), "None");
  f->settle();
  // The newest undo entry, found from the count because choosing Slide In has already left one
  // before it.
  EXPECT_EQ(f->undo().text(f->undo().count() - 1), "Remove Text Animation");
  EXPECT_EQ(style(*f)->selection().toString(), "none");
  EXPECT_EQ(f->find<GSlider>("animation.duration"), nullptr);
  EXPECT_EQ(f->find<GSelect>("animation.from"), nullptr);
}

TEST(TextAnimation, SideAndLengthEachKeepTheOtherAndSlideInAgainKeepsBoth) {
  auto f = captionReading("Hello");
  testkit::choose(*style(*f), "Slide In");
  f->settle();
  f->kit().advance(2);
  // The drag starts at 0.5, the length Slide In was given when chosen.
  testkit::drag(*f->find<GSlider>("animation.duration"), 0.5, 1.5);
  f->settle();
  EXPECT_NEAR(storedOptions(*f).seconds, 1.5, 1e-9);
  f->kit().advance(2);
  testkit::choose(*f->find<GSelect>("animation.from"), "Top");
  f->settle();
  EXPECT_EQ(storedOptions(*f), (TextAnimationOptions{1.5, AnimationDirection::top}));
  f->kit().advance(2);
  // Emits the slider's signal directly, so this length change reaches the section without a drag;
  // the side must still be top afterwards.
  emit f->find<GSlider>("animation.duration")->valueWritten(2.0);
  f->settle();
  EXPECT_EQ(storedOptions(*f), (TextAnimationOptions{2.0, AnimationDirection::top}));

  f->kit().advance(2);
  // Choosing the preset already in place must not bring back its starting values, 0.5 s and left.
  testkit::choose(*style(*f), "Slide In");
  f->settle();
  EXPECT_EQ(storedOptions(*f), (TextAnimationOptions{2.0, AnimationDirection::top}));
  EXPECT_EQ(f->find<GSelect>("animation.from")->selection().toString(), "top");
}

TEST(TextAnimation, ALengthBeyondTheRangeIsStoredAndTheSliderWritesWithinIt) {
  auto f = captionReading(QString(120, u'x'));
  testkit::choose(*style(*f), "Typewriter");
  f->settle();
  // 120 characters at 0.05 s each give 6.0, stored unclamped although the slider ends at 4.0.
  EXPECT_NEAR(storedOptions(*f).seconds, 6.0, 1e-9);
  auto* duration = f->find<GSlider>("animation.duration");
  EXPECT_EQ(duration->model().upper, 4.0);
  EXPECT_EQ(duration->model().lower, 0.2);

  f->kit().advance(2);
  // The drag begins at 4.0, the slider's upper end, because the stored 6.0 lies outside its range.
  testkit::drag(*duration, 4.0, 3.0);
  f->settle();
  EXPECT_NEAR(storedOptions(*f).seconds, 3.0, 1e-9);
  f->kit().advance(2);
  duration = f->find<GSlider>("animation.duration");
  // 9.0 is beyond the upper end, so 4.0 is what reaches the model.
  duration->set(9.0);
  f->settle();
  EXPECT_NEAR(storedOptions(*f).seconds, 4.0, 1e-9);
}

}  // namespace
}  // namespace zoetra
