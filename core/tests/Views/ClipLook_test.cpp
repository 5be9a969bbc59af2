// The clip panel's look and framing sections and the blend menu on the real widgets: the opacity at
// the playhead and its keyframe, blend modes, fades held to the clip, picture fit and the crop
// buttons; pictures of the three clip sections in both themes.
#include <gtest/gtest.h>

#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GKeyframeButton.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "Views/ClipInspectorKit.h"
#include "Views/Inspector/BlendMenu.h"
#include "Views/Inspector/ClipLookSection.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::key;
using testkit::media;
using testkit::undoNames;
using json = nlohmann::json;

using testkit::second;

// Clip "c1" at 0 with `seconds` of source at `speed` on a track of its own, selected.
std::unique_ptr<ClipFixture> lookClip(json fields, double seconds = 2, int speed = 100) {
  auto f = std::make_unique<ClipFixture>(
      std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, seconds, speed, fields}}}});
  f->select("c1");
  return f;
}

// A video clip "c1" on asset "a1", loaded or not, selected.
std::unique_ptr<ClipFixture> videoClip(bool loaded, json fields = json::object()) {
  // The fields arrive by value, so setting the asset here leaves the caller's object alone and
  // replaces an "asset" the caller may have passed.
  fields["asset"] = "a1";
  auto f =
      std::make_unique<ClipFixture>(std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, 2, 100, fields}}}},
                                    json::array({media(MediaAsset::Kind::video, "a.mov").engineAsset("a1")}));
  // The project lists the asset either way. Skipping the load gives a clip that names its media
  // but has none at hand, the state in which the crop button is disabled.
  if (loaded) f->load("a1", media(MediaAsset::Kind::video, "a.mov"));
  f->select("c1");
  return f;
}

// --- Opacity ---

TEST(ClipLook, OpacityIsReadAtThePlayheadAndItsWholePartShown) {
  // With keys of 0 at the start and 100 at one second, the opacity in percent equals the playhead
  // in hundredths of a second. That makes the expected number easy to read off: 0.376 s gives
  // 37.6.
  auto f = lookClip({{"keyframes", json::array({key("opacity", 0, 0), key("opacity", second, 100)})}});
  f->model().transport().seek(265'305'600);  // 0.376 s: 37.6 %
  f->settle();
  auto* opacity = f->find<GSlider>("look.opacity");
  ASSERT_NE(opacity, nullptr);
  EXPECT_NEAR(opacity->value(), 37.6, 1e-4);
  // The text cuts the fraction instead of rounding it: 37.6 reads 37%, and 99.99 below reads 99%,
  // so a nearly opaque clip is not shown as 100%.
  EXPECT_EQ(opacity->accessibleValue(), "37%");
  EXPECT_EQ(f->find<GKeyframeButton>("look.opacity.key")->accessibleValue(), "Animated");
  for (const auto& [value, text] : {std::pair{100.0, "100%"}, {0.0, "0%"}, {99.99, "99%"}})
    EXPECT_EQ(ClipLookSection::opacityText(value), text);

  // On a key, the slider changes that key.
  f->model().transport().seek(second);
  f->settle();
  EXPECT_EQ(f->find<GKeyframeButton>("look.opacity.key")->accessibleValue(), "Keyframe here");
  // Emitting the signal skips the mouse handling and tests just the path from a written value to
  // the model. The playhead stands on the second key, so that key takes the 50 and the count stays
  // at two.
  emit f->find<GSlider>("look.opacity")->valueWritten(50);
  f->settle();
  EXPECT_EQ(undoNames(*f), std::vector<QString>{"Clip Opacity"});
  const std::vector<ProjectSnapshot::Keyframe> keys = f->model().clip("c1")->keyframes;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].t, second);
  EXPECT_EQ(keys[1].value, 50);
  EXPECT_EQ(f->find<GSlider>("look.opacity")->accessibleValue(), "50%");
}

// Without keyframes the slider writes the clip's own opacity_pct. The button then turns that
// static value into a first keyframe, which must carry the 40 the drag left and not the 80 the
// clip began with.
TEST(ClipLook, AStaticOpacityIsWrittenWholeAndTheButtonKeysIt) {
  auto f = lookClip({{"opacity_pct", 80}});
  EXPECT_EQ(f->find<GSlider>("look.opacity")->accessibleValue(), "80%");
  auto* button = f->find<GKeyframeButton>("look.opacity.key");
  EXPECT_EQ(button->accessibleValue(), "Not animated");
  EXPECT_EQ(button->accessibleName(), "Add Opacity keyframe");

  testkit::drag(*f->find<GSlider>("look.opacity"), 80, 40);
  f->settle();
  EXPECT_EQ(f->model().clip("c1")->opacityPct, 40);
  EXPECT_EQ(undoNames(*f), std::vector<QString>{"Clip Opacity"}) << "one drag, one step";

  // The kit is moved on between the two edits, which are then expected as two separate undo steps.
  f->kit().advance(2);
  testkit::click(*f->find<GKeyframeButton>("look.opacity.key"));
  f->settle();
  EXPECT_EQ(undoNames(*f), (std::vector<QString>{"Clip Opacity", "Add Keyframe"}));
  ASSERT_EQ(f->model().clip("c1")->keyframes.size(), 1u);
  EXPECT_EQ(f->model().clip("c1")->keyframes[0].value, 40);
  // The clip starts at 0 and the test does not seek, so the new key lies right under the playhead.
  EXPECT_EQ(f->find<GKeyframeButton>("look.opacity.key")->accessibleValue(), "Keyframe here");
}

// --- Fades ---

struct FadeRange {
  const char* name;
  double seconds;  // source
  int speedPct;
  // Expected slider maximum in seconds: the source length times 100 over the speed, then held
  // between 0.1 and 5.
  double upper;
};

class FadeMaximum : public ::testing::TestWithParam<FadeRange> {};

// The limit comes from the time the clip takes on the track, not from its source. A 4-second
// source at 200 % plays in 2 s, so its fades stop at 2.0, while 0.05 s is raised to 0.1 to leave
// the slider a usable range.
TEST_P(FadeMaximum, IsTheClipLengthHeldBetweenATenthAndFiveSeconds) {
  const FadeRange& c = GetParam();
  auto f = lookClip(json::object(), c.seconds, c.speedPct);
  for (const char* fade : {"look.fade_in", "look.fade_out"}) {
    auto* slider = f->find<GSlider>(fade);
    ASSERT_NE(slider, nullptr) << fade;
    EXPECT_DOUBLE_EQ(slider->model().upper, c.upper) << fade;
    EXPECT_EQ(slider->model().lower, 0) << fade;
    EXPECT_EQ(slider->model().step, 0.1) << fade;
  }
}

// One row for each bound and two between them: 12 s is cut to 5, 0.05 s is raised to 0.1, and both
// a plain 2 s and 4 s at double speed give 2.
const FadeRange fadeRanges[] = {
    {"TwelveSeconds", 12, 100, 5.0},
    {"TwoSeconds", 2, 100, 2.0},
    {"UnderATenth", 0.05, 100, 0.1},
    {"FourSecondSpanAtDoubleSpeed", 4, 200, 2.0},
};

// The row's name replaces the default index in the test's name. GoogleTest accepts only letters,
// digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(ClipLook, FadeMaximum, ::testing::ValuesIn(fadeRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A 3-second clip with a 2.5-second fade out: the fade in can take half a second at most.
TEST(ClipLook, AFadeIsHeldSoBothFitTheClipInOneStep) {
  struct Case {
    const char* dragged;
    // The opposite fade, named as the clip's field without the "look." prefix. The same string
    // sets the starting value and, with the prefix added, finds the slider.
    const char* other;
    const char* field;
    const char* undoName;
  };
  for (const Case& c : {Case{"look.fade_in", "fade_out", "fade_in", "Fade In"},
                        Case{"look.fade_out", "fade_in", "fade_out", "Fade Out"}}) {
    auto f = lookClip({{c.other, 5 * second / 2}}, 3);
    EXPECT_EQ(f->find<GSlider>(QString::fromLatin1("look.") + c.other)->accessibleValue(), "2.5 s");
    // The drag asks for 1.0 s, but 3 s less the other fade's 2.5 s leaves 0.5 s. The request must
    // therefore carry 352,800,000 flicks, half of the 705,600,000 in a second.
    testkit::drag(*f->find<GSlider>(c.dragged), 0, 1.0);
    f->settle();
    // A drag may send several requests on its way, so just the last one is compared. The undo
    // stack must still show a single step.
    const std::vector<json> sent = f->takeSent();
    ASSERT_FALSE(sent.empty()) << c.dragged;
    EXPECT_EQ(sent.back(), (json{{"op", "clip.set"}, {"id", "c1"}, {c.field, 352'800'000}})) << c.dragged;
    EXPECT_EQ(undoNames(*f), std::vector<QString>{c.undoName}) << c.dragged;
    EXPECT_EQ(f->find<GSlider>(c.dragged)->accessibleValue(), "0.5 s");
    // An empty banner shows that the value was shortened before it was sent, so the engine had
    // nothing to refuse.
    EXPECT_EQ(f->model().panels().banner(), std::nullopt);
  }
}

// A fade out longer than the clip leaves a negative room for the fade in: the request is still
// sent, and the engine's refusal is what tells the person why.
TEST(ClipLook, AFadeAskedWhileTheOtherExceedsTheClipIsRefusedByTheEngine) {
  auto f = lookClip({{"fade_out", 5 * second / 2}}, 3);
  // Only this copy is trimmed to 2 s; the model keeps its 3-second clip. The section is built on
  // the copy while its writes go to the real model, which is how the two can disagree here.
  ProjectSnapshot::Clip trimmed = *f->model().clip("c1");
  trimmed.sourceOut = 2 * second;
  // The room is 2 s less 2.5 s, or -0.5 s. The smaller of that and the requested 1.0 s wins, and
  // it is not raised to zero.
  EXPECT_EQ(ClipLookSection::fadeFlicks(trimmed, 1.0, trimmed.fadeOut), -352'800'000);
  testkit::SectionOnly<ClipLookSection> look(f->model(), trimmed);
  emit look.find<GSlider>("look.fade_in")->valueWritten(1.0);
  f->settle();
  EXPECT_EQ(f->takeSent(),
            std::vector<json>{(json{{"op", "clip.set"}, {"id", "c1"}, {"fade_in", -352'800'000}})});
  EXPECT_EQ(f->model().panels().banner(), std::optional<QString>("Fades must fit inside the clip"));
  // A refused request must leave no trace: both fades keep their values and the undo stack stays
  // empty.
  EXPECT_EQ(f->model().clip("c1")->fadeIn, 0);
  EXPECT_EQ(f->model().clip("c1")->fadeOut, 5 * second / 2);
  EXPECT_EQ(f->undo().count(), 0);
}

// --- Blend and fit ---

TEST(ClipLook, ChoosingAModeOrFitWritesItsTokenAndTheSameOneAgainNoStep) {
  auto f = videoClip(true);
  struct Case {
    const char* select;
    const char* title;
    // The one field the choice should write, merged below into the common part of the clip.set
    // request.
    json written;
    const char* undoName;
  };
  for (const Case& c : {Case{"look.blend", "Color Dodge", {{"blend", "color_dodge"}}, "Blend Mode"},
                        Case{"framing.fit", "Fill", {{"fit", "fill"}}, "Picture Fit"}}) {
    // Both cases share one document, so the undo stack grows from case to case. The count before
    // the choice is also the index of the step the choice adds.
    const int before = f->undo().count();
    // Drops what earlier actions sent, so that the comparison below sees this choice alone.
    f->takeSent();
    f->kit().advance(2);
    testkit::choose(*f->find<GSelect>(c.select), c.title);
    f->settle();
    json expected = {{"op", "clip.set"}, {"id", "c1"}};
    expected.update(c.written);
    EXPECT_EQ(f->takeSent(), std::vector<json>{expected}) << c.select;
    EXPECT_EQ(f->undo().text(before), c.undoName);
    EXPECT_EQ(f->find<GSelect>(c.select)->selectedTitle(), c.title);

    f->kit().advance(2);
    testkit::choose(*f->find<GSelect>(c.select), c.title);
    f->settle();
    // The repeated choice must leave the count at one more than before, which is the step from the
    // first choice.
    EXPECT_EQ(f->undo().count(), before + 1) << c.select << ": the same choice again";
  }
  // Read after both cases, this also shows that writing the fit left the blend mode in place.
  EXPECT_EQ(f->model().clip("c1")->blend, ProjectSnapshot::Blend::colorDodge);
  EXPECT_EQ(f->model().clip("c1")->fit, ProjectSnapshot::Fit::fill);
}

// --- Crop ---

TEST(ClipFraming, CropOpensOnlyWithLoadedMediaAndRemoveCropShowsForAPartialCrop) {
  // The clip has an asset but no loaded media and no crop. One fixture thus covers the disabled
  // Crop button and the absent Remove Crop button.
  auto missing = videoClip(false);
  auto* crop = missing->find<GButton>("framing.crop");
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->title(), "Crop…");
  EXPECT_FALSE(crop->isEnabled());
  EXPECT_EQ(missing->find<GButton>("framing.uncrop"), nullptr) << "the whole picture";

  // A width of 0.8 makes the crop partial, which is what brings up Remove Crop. Clicking it must
  // write the full rectangle 0, 0, 1, 1, after which the button is gone again.
  auto f = videoClip(true, {{"crop", {{"x", 0.1}, {"y", 0}, {"w", 0.8}, {"h", 1}}}});
  ASSERT_TRUE(f->find<GButton>("framing.crop")->isEnabled());
  auto* uncrop = f->find<GButton>("framing.uncrop");
  ASSERT_NE(uncrop, nullptr);
  testkit::click(*uncrop);
  f->settle();
  const std::vector<json> sent = f->takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0],
            (json{{"op", "clip.set"}, {"id", "c1"}, {"crop", {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}}}));
  // The JSON library compares 1 and 1.0 as equal, so the comparison above cannot tell them apart.
  // The number type is checked separately to make sure integers are sent.
  for (const char* field : {"x", "y", "w", "h"})
    EXPECT_TRUE(sent[0]["crop"][field].is_number_integer()) << field;
  EXPECT_EQ(undoNames(*f), std::vector<QString>{"Remove Crop"});
  EXPECT_EQ(f->find<GButton>("framing.uncrop"), nullptr);

  // Clears the events delivered so far, so that the list below holds just what opening the crop
  // panel reports.
  f->kit().sink.clearDelivered();
  testkit::click(*f->find<GButton>("framing.crop"));
  EXPECT_EQ(f->kit().events(), std::vector<std::string>{"panel.opened panel=crop via=ui"});
  EXPECT_TRUE(f->model().isCropping());
}

// --- The blend menu ---

TEST(BlendMenu, ListsEveryModeOnceInSectionsFromNormalToLuminosity) {
  const QList<GSelectOption> options = BlendMenu::menuOptions();
  ASSERT_EQ(options.size(), 27);
  struct Expected {
    qsizetype index;
    const char* value;
    const char* title;
    const char* section;
  };
  // These rows sample the list's edges: both modes of the first section, the first of the next two
  // sections, and the very last mode.
  for (const Expected& e :
       {Expected{0, "normal", "Normal", "Normal"}, Expected{1, "dissolve", "Dissolve", "Normal"},
        Expected{2, "darken", "Darken", "Darken"}, Expected{7, "lighten", "Lighten", "Lighten"},
        Expected{26, "luminosity", "Luminosity", "Color"}}) {
    EXPECT_EQ(options[e.index].value, QString(e.value)) << e.index;
    EXPECT_EQ(options[e.index].title, e.title) << e.index;
    EXPECT_EQ(options[e.index].section, std::optional<QString>(e.section)) << e.index;
  }
  std::map<QString, QString> titles;
  // A set drops repeats, so 27 distinct values from 27 options prove that no mode is listed twice.
  std::set<QString> values;
  for (const GSelectOption& option : options) {
    titles[option.value.toString()] = option.title;
    values.insert(option.value.toString());
    EXPECT_EQ(option.detail, std::nullopt);
    EXPECT_EQ(option.previewFont, std::nullopt);
  }
  EXPECT_EQ(values.size(), 27u);
  EXPECT_EQ(titles["linear_dodge"], "Linear Dodge (Add)");
  EXPECT_EQ(titles["darker_color"], "Darker Color");
  EXPECT_EQ(titles["hard_mix"], "Hard Mix");
  EXPECT_EQ(titles["color"], "Color");
  // A header stands before the first option of a section. The indices give sections of 2, 5, 5, 7,
  // 4 and 4 modes, 27 together, so adding or moving a mode shifts the later ones.
  EXPECT_EQ(GSelectMenu::headerIndices(options), (QList<int>{0, 2, 7, 12, 19, 23}));
}

// --- Pictures ---

TEST(ClipLook, Pictures) {
  // An animated X, one key past the clip's end, a partial crop and a fade in.
  auto f = videoClip(
      true, {{"keyframes", json::array({key("x", 0, 0.2), key("x", second, 0.6), key("y", 3 * second, 0.2)})},
             {"crop", {{"x", 0.1}, {"y", 0}, {"w", 0.8}, {"h", 1}}},
             {"fade_in", second / 2}});
  // Half a second lies midway between the two x keys, so the picture shows an interpolated value
  // of 0.4 and not a keyed one.
  f->model().transport().seek(second / 2);
  f->settle();
  for (bool dark : {false, true}) {
    testkit::picture(f->host(), "clip-inspector-sections", dark);
    auto* blend = f->find<GSelect>("look.blend");
    blend->setOpen(true);
    f->settle();
    const QImage image = testkit::picture(f->host(), "clip-inspector-blend-menu", dark);
    // The menu opens under its field, inside the column, with its rows written.
    ASSERT_NE(blend->menu(), nullptr);
    // The menu's area is converted to the host's coordinates, the same ones the picture and the
    // field's area use, so the three can be compared.
    const QRect menu = testkit::areaIn(*blend->menu(), f->host());
    EXPECT_TRUE(f->host().rect().contains(menu));
    EXPECT_GE(menu.top(), testkit::areaIn(*blend, f->host()).bottom());
    // The first row is used below, so an empty menu has to stop the test here.
    ASSERT_FALSE(blend->menu()->rows().isEmpty());
    EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(*blend->menu()->rows().front(), f->host())));
    // Closing the menu lets the second theme's first picture show the sections without it.
    blend->setOpen(false);
    f->settle();
  }
}

}  // namespace
}  // namespace zoetra
