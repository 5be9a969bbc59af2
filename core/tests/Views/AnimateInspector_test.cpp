// The animate panel on the real widgets: the no-clip state, the header and its loop note, the
// Motion and Light lists with their add buttons and picker popovers; each row's header line and
// settings by kind and phase, their ranges, value texts and writes; the light settings; pictures in
// both themes.
#include "Views/Inspector/AnimateInspector.h"

#include <gtest/gtest.h>

#include <QTest>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "Views/ClipInspectorKit.h"
#include "Views/Inspector/AnimationPicker.h"
#include "Views/Inspector/AnimationRow.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Inspector/PickerTile.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::lastUndo;
using json = nlohmann::json;
using Animation = ProjectSnapshot::Animation;
using Kind = ProjectSnapshot::AnimationKind;
using Phase = ProjectSnapshot::AnimationPhase;

// An animation of `kind` with id `id`, as the engine stores it, in a clip's "animations".
json animationJSON(const char* id, Kind kind, Phase phase = Phase::enter, bool enabled = true) {
  // Starts from the defaults for this kind and phase, so a test states only what it changes. The
  // reset test compares against the same function.
  Animation animation = DocumentWindowSlices::defaultAnimation(kind, phase);
  animation.id = QString::fromLatin1(id);
  animation.enabled = enabled;
  return animation.json();
}

// The animate tab over clip c1 of `seconds` (at `speed`), an adjustment clip unless `fields` name
// the project's image "m", carrying `animations`, selected.
std::unique_ptr<ClipFixture> animate(const json& animations, double seconds = 2, int speed = 100,
                                     json fields = json::object()) {
  // `fields` is a by-value parameter, so the caller's object is left alone; an "animations" key
  // already in it is replaced.
  fields["animations"] = animations;
  // One track, one clip starting at 0. The image "m" is in the project either way, but the clip
  // uses it only when `fields` has an "asset" entry.
  auto f = std::make_unique<ClipFixture>(
      InspectorTab::animate, std::vector<testkit::TrackRow>{{"t1", {{"c1", 0, seconds, speed, fields}}}},
      json::array({testkit::media(MediaAsset::Kind::image, "a.png").engineAsset("m")}));
  f->select(QStringLiteral("c1"));
  return f;
}

QString animationRowKey(const char* id, const char* control) {
  return AnimationRow::key(QString::fromLatin1(id), QString::fromLatin1(control));
}

// Returns a copy, so a test can keep the result across later edits, but must call again to see
// them. A clip has to be selected, because the optional is dereferenced unchecked.
std::vector<Animation> animations(ClipFixture& f) { return f.model().selectedClip()->animations; }

// Matches whole event lines, so an opening logged with another source or with extra fields is not
// counted.
int panelOpenings(ClipFixture& f, const std::string& panel) {
  const std::vector<std::string> events = f.kit().events();
  return static_cast<int>(
      std::count(events.begin(), events.end(), "panel.opened panel=" + panel + " via=inspector"));
}

TEST(AnimatePanel, WithoutAClipAddsAShimmerOverEverything) {
  ClipFixture f(InspectorTab::animate, {{"t1", {{"c1", 0, 2}}}});
  // With nothing selected the panel shows its no-clip state, although the project does have a
  // clip.
  f.select(std::nullopt);
  auto* note = f.find<GStatusLine>("empty.note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), AnimateInspector::emptyText());
  auto* add = f.find<GButton>("empty.everything");
  ASSERT_NE(add, nullptr);
  testkit::click(*add);
  f.settle();
  const std::optional<ProjectSnapshot::Clip> clip = f.model().selectedClip();
  ASSERT_TRUE(clip);
  // The shimmer goes on a new clip, which also becomes the selection; c1 is not reused.
  EXPECT_NE(clip->id, "c1");
  EXPECT_EQ(lastUndo(f), "Add Shimmer Over Everything");
  EXPECT_EQ(f.find<InspectorText>("header.title")->text(), "Adjustment clip");
  ASSERT_EQ(clip->animations.size(), 1u);
  // The new animation's id is made while adding, so the row's key has to be built from the stored
  // clip.
  EXPECT_NE(f.find<GCheckbox>(AnimationRow::key(clip->animations[0].id, "enabled")), nullptr);
  EXPECT_EQ(f.find<GCheckbox>(AnimationRow::key(clip->animations[0].id, "enabled"))->title(), "Shimmer");
}

TEST(AnimatePanel, EmptyListsSpeakOfTheClipKind) {
  struct Case {
    const char* name;
    json fields;
    const char* title;
  };
  const json assets = json::array({testkit::media(MediaAsset::Kind::image, "a.png").engineAsset("m")});
  for (const Case& c : {Case{"adjustment", json::object(), "Adjustment clip"},
                        Case{"missing media", {{"asset", "m"}}, "Clip"}}) {
    json fields = c.fields;
    fields["animations"] = json::array();
    ClipFixture f(InspectorTab::animate, {{"t1", {{"c1", 0, 2, 100, fields}}}}, assets);
    f.select(QStringLiteral("c1"));
    // Reads the case's own fields, not the local copy, which has an "animations" entry by now and
    // is never empty.
    const bool adjustment = c.fields.empty();
    EXPECT_EQ(f.find<InspectorText>("header.title")->text(), c.title) << c.name;
    // The first argument picks the family: false for motion, true for light.
    EXPECT_EQ(f.find<GStatusLine>("motion.empty")->text(),
              AnimateInspector::emptyFamilyText(false, adjustment));
    EXPECT_EQ(f.find<GStatusLine>("light.empty")->text(),
              AnimateInspector::emptyFamilyText(true, adjustment));
  }
  // The loop compares the panel with the same helper that supplies its text, so one sentence is
  // spelled out here to pin the actual wording.
  EXPECT_EQ(AnimateInspector::emptyFamilyText(false, true),
            "An adjustment clip has no picture of its own to move; it can fade.");
}

TEST(AnimatePanel, FamiliesSplitInStoredOrderAndOnlyLightsReorder) {
  auto f = animate(json::array(
      {animationJSON("A", Kind::glint), animationJSON("B", Kind::slide), animationJSON("C", Kind::sheen)}));
  EXPECT_EQ(f->find<GStatusLine>("motion.empty"), nullptr);
  EXPECT_EQ(f->find<GStatusLine>("light.empty"), nullptr);
  // B sits in the Motion section, A then C in the Light section.
  auto* motion = f->find<GInspectorSection>("motion");
  auto* light = f->find<GInspectorSection>("light");
  ASSERT_TRUE(motion && light);
  // Glint and sheen count as lights and slide as motion, so the stored order A, B, C is split into
  // B on one side and A, C on the other.
  EXPECT_TRUE(motion->isAncestorOf(f->find<QWidget>(animationRowKey("B", "row"))));
  EXPECT_TRUE(light->isAncestorOf(f->find<QWidget>(animationRowKey("A", "row"))));
  EXPECT_LT(f->find<QWidget>(animationRowKey("A", "row"))->y(),
            f->find<QWidget>(animationRowKey("C", "row"))->y());
  // The arrows depend on the place among the lights, not in the whole list: A is the first light
  // and has only "later", C is the last and has only "earlier". B is a motion and gets neither,
  // although it has neighbours on both sides in storage.
  EXPECT_EQ(f->find<GIconButton>(animationRowKey("A", "earlier")), nullptr);
  ASSERT_NE(f->find<GIconButton>(animationRowKey("A", "later")), nullptr);
  EXPECT_EQ(f->find<GIconButton>(animationRowKey("A", "later"))->accessibleName(), "Draw Glint later");
  EXPECT_NE(f->find<GIconButton>(animationRowKey("C", "earlier")), nullptr);
  EXPECT_EQ(f->find<GIconButton>(animationRowKey("C", "later")), nullptr);
  EXPECT_EQ(f->find<GIconButton>(animationRowKey("B", "earlier")), nullptr);
  EXPECT_EQ(f->find<GIconButton>(animationRowKey("B", "later")), nullptr);

  testkit::click(*f->find<GIconButton>(animationRowKey("C", "earlier")));
  f->settle();
  std::vector<QString> ids;
  for (const Animation& each : animations(*f)) ids.push_back(each.id);
  // C trades places with A, the light before it, and B keeps its slot in the middle. A plain swap
  // with the stored neighbour would give A, C, B, which leaves the lights in the order they had.
  EXPECT_EQ(ids, (std::vector<QString>{"C", "B", "A"}));
}

TEST(AnimatePanel, TheLoopNoteNeedsAnEnabledSeamlessLoopOtherThanKenBurns) {
  struct Case {
    json animation;
    bool shown;
  };
  json notSeamless = animationJSON("a", Kind::shimmer, Phase::loop);
  notSeamless["seamless"] = false;
  // The first case meets every condition; each of the others departs from it in one respect:
  // disabled, not seamless, another phase, or Ken Burns.
  for (const Case& c :
       {Case{animationJSON("a", Kind::shimmer, Phase::loop), true},
        Case{animationJSON("a", Kind::shimmer, Phase::loop, false), false}, Case{notSeamless, false},
        Case{animationJSON("a", Kind::shimmer, Phase::enter), false},
        Case{animationJSON("a", Kind::kenBurns, Phase::loop), false}}) {
    auto f = animate(json::array({c.animation}));
    EXPECT_EQ(f->find<GStatusLine>("header.loops") != nullptr, c.shown) << c.animation.dump();
  }
}

TEST(AnimatePanel, AddMotionOpensThePickerAndEscapeClosesIt) {
  auto f = animate(json::array());
  auto* add = f->find<GButton>("motion.add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->title(), QStringLiteral("Add Motion\u2026"));
  testkit::click(*add);
  f->settle();
  auto* panel = qobject_cast<AnimateInspector*>(f->panel());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->pickingMotion());
  EXPECT_FALSE(panel->pickingLight());
  // The opening is logged once. The same count is checked again after Escape, so closing must not
  // add an event.
  EXPECT_EQ(panelOpenings(*f, "motion_picker"), 1);
  // false asks for the motion picker. Its contents are looked up under the popover's card, which
  // is also the widget that gets the Escape key below.
  GDropdownCard* card = panel->picker(false)->presenter().card();
  ASSERT_NE(card, nullptr);
  auto* picker = card->findChild<AnimationPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->light());
  // The clip made by this helper has no asset, so it is an adjustment clip and has no picture to
  // slide, spin or scale.
  ASSERT_EQ(picker->tiles().size(), 1u) << "an adjustment clip can only fade";

  QTest::keyClick(card, Qt::Key_Escape);
  f->settle();
  EXPECT_FALSE(panel->pickingMotion());
  EXPECT_EQ(panelOpenings(*f, "motion_picker"), 1);
}

TEST(AnimatePanel, APickedLightIsAddedAndThePopoverCloses) {
  auto f = animate(json::array());
  testkit::click(*f->find<GButton>("light.add"));
  f->settle();
  auto* panel = qobject_cast<AnimateInspector*>(f->panel());
  EXPECT_EQ(panelOpenings(*f, "light_picker"), 1);
  auto* picker = panel->picker(true)->presenter().card()->findChild<AnimationPicker*>();
  ASSERT_NE(picker, nullptr);
  // The second tile is Glint, as the undo name and the stored kind confirm. Reordering the light
  // tiles would break this index.
  testkit::click(*picker->tiles()[1]);
  f->settle();
  EXPECT_FALSE(panel->pickingLight());
  EXPECT_EQ(lastUndo(*f), "Add Glint");
  ASSERT_EQ(animations(*f).size(), 1u);
  EXPECT_EQ(animations(*f)[0].kind, Kind::glint);
}

// --- Rows ---

TEST(AnimationRow, ADisabledRowKeepsItsHeaderLineEnabled) {
  auto f = animate(json::array({animationJSON("a", Kind::shimmer, Phase::loop, false)}));
  EXPECT_TRUE(f->find<GCheckbox>(animationRowKey("a", "enabled"))->isEnabled());
  EXPECT_TRUE(f->find<GIconButton>(animationRowKey("a", "reset"))->isEnabled());
  EXPECT_TRUE(f->find<GIconButton>(animationRowKey("a", "remove"))->isEnabled());
  // isEnabledTo looks only at the widgets between the slider and the panel, so the answer is about
  // the row's own disabling and not about whether the panel or its window is enabled.
  EXPECT_FALSE(f->find<GSlider>(animationRowKey("a", "amount"))->isEnabledTo(f->panel()));
  EXPECT_FALSE(f->find<GSlider>(animationRowKey("a", "duration"))->isEnabledTo(f->panel()));
  EXPECT_FALSE(f->find<GCheckbox>(animationRowKey("a", "seamless"))->isEnabledTo(f->panel()));

  // This is why the header line must stay live: the checkbox in it is the way to switch the row on
  // again.
  testkit::click(*f->find<GCheckbox>(animationRowKey("a", "enabled")));
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Enable Animation");
  EXPECT_TRUE(animations(*f)[0].enabled);
}

// Which controls a row shows, by kind and phase: present (+) or absent (-).
TEST(AnimationRow, ControlsByKindAndPhase) {
  struct Case {
    const char* name;
    Kind kind;
    Phase phase;
    // Only the controls listed are checked, so a case that leaves one out says nothing about it.
    std::vector<std::pair<const char*, bool>> controls;
    // A null label skips its check. Ken Burns needs that, since it has no duration or delay slider
    // to ask for a name.
    const char* durationLabel;
    const char* delayLabel;
    const char* directionLabel;
  };
  const std::vector<Case> cases{
      {"ken burns",
       Kind::kenBurns,
       Phase::loop,
       {{"phase", false},
        {"duration", false},
        {"delay", false},
        {"rest", false},
        {"seamless", true},
        {"direction", true},
        {"curve", true}},
       nullptr,
       nullptr,
       "Drift"},
      {"looping slide",
       Kind::slide,
       Phase::loop,
       {{"phase", true},
        {"duration", true},
        {"delay", true},
        {"rest", false},
        {"seamless", true},
        {"direction", true},
        {"curve", false}},
       "Each Pass",
       "Delay",
       "From"},
      {"slide leaving",
       Kind::slide,
       Phase::exit,
       {{"seamless", false}, {"direction", true}, {"curve", true}},
       "Duration",
       "Finish Before End",
       "Leave To"},
      {"looping light",
       Kind::glint,
       Phase::loop,
       {{"rest", true}, {"seamless", true}, {"direction", false}, {"curve", false}},
       "Each Pass",
       "Delay",
       nullptr},
      {"spin", Kind::spin, Phase::enter, {{"direction", true}, {"curve", true}}, "Duration", "Delay", "Turn"},
  };
  for (const Case& c : cases) {
    // The image asset is needed here, as most of these kinds are motions that an adjustment clip
    // cannot have.
    auto f = animate(json::array({animationJSON("a", c.kind, c.phase)}), 4, 100, {{"asset", "m"}});
    // The comparison runs both ways: a control that should be absent fails the test just as one
    // that should be there.
    for (const auto& control : c.controls)
      EXPECT_EQ(f->find<QWidget>(animationRowKey("a", control.first)) != nullptr, control.second)
          << c.name << " " << control.first;
    if (c.durationLabel) {
      EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "duration"))->accessibleName(), c.durationLabel)
          << c.name;
    }
    if (c.delayLabel) {
      EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "delay"))->accessibleName(), c.delayLabel) << c.name;
    }
    if (c.directionLabel) {
      EXPECT_EQ(f->find<GSegmented>(animationRowKey("a", "direction"))->accessibleName(), c.directionLabel)
          << c.name;
    }
  }
  auto f = animate(json::array({animationJSON("a", Kind::glint, Phase::loop)}));
  auto* rest = f->find<GSlider>(animationRowKey("a", "rest"));
  // The rest between passes has a fixed range of 0 to 5 s, checked here on a clip of 2 s, so it
  // does not shrink to the clip's length.
  EXPECT_DOUBLE_EQ(rest->model().lower, 0);
  EXPECT_DOUBLE_EQ(rest->model().upper, 5);
}

TEST(AnimationRow, SwitchingALoopingSlideToExitRelabelsIt) {
  auto f = animate(json::array({animationJSON("a", Kind::slide, Phase::loop)}), 2, 100, {{"asset", "m"}});
  auto* phase = f->find<GSegmented>(animationRowKey("a", "phase"));
  ASSERT_NE(phase, nullptr);
  // The third segment is the exit phase, as the stored phase shows below.
  testkit::click(*phase->segments()[2]);
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Animation Timing");
  EXPECT_EQ(animations(*f)[0].phase, Phase::exit);
  // The controls are looked up again by key after the edit, since a change of phase alters which
  // of them the row has. The seamless box goes and the curve menu appears.
  EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "duration"))->accessibleName(), "Duration");
  EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "delay"))->accessibleName(), "Finish Before End");
  EXPECT_EQ(f->find<GCheckbox>(animationRowKey("a", "seamless")), nullptr);
  EXPECT_EQ(f->find<GSegmented>(animationRowKey("a", "direction"))->accessibleName(), "Leave To");
  EXPECT_NE(f->find<GSelect>(animationRowKey("a", "curve")), nullptr);
}

TEST(AnimationRow, SliderRangesFollowTheClipLength) {
  struct Case {
    double seconds;
    int speed;
    double durationUpper, delayUpper;
  };
  // The length that counts is the time played: 4 s at 200 % is 2 s, so both sliders end at 2. A
  // very short clip still gets 0.5 s of travel, as with 0.1 s. A long one is capped for the
  // duration only: 30 s gives 10 for it but 30 for the delay.
  for (const Case& c : {Case{0.1, 100, 0.5, 0.5}, Case{30, 100, 10, 30}, Case{4, 200, 2, 2}}) {
    auto f = animate(json::array({animationJSON("a", Kind::fade)}), c.seconds, c.speed);
    auto* duration = f->find<GSlider>(animationRowKey("a", "duration"));
    auto* delay = f->find<GSlider>(animationRowKey("a", "delay"));
    EXPECT_DOUBLE_EQ(duration->model().lower, 0.1) << c.seconds;
    EXPECT_DOUBLE_EQ(duration->model().upper, c.durationUpper) << c.seconds;
    EXPECT_DOUBLE_EQ(delay->model().lower, 0) << c.seconds;
    EXPECT_DOUBLE_EQ(delay->model().upper, c.delayUpper) << c.seconds;
  }
}

TEST(AnimationRow, ValuesAndWrites) {
  // 12.5 % rounds up to 13, and 0.45 s is shown with one decimal as 0.5 s. The texts round; the
  // stored values do not.
  EXPECT_EQ(AnimationRow::percent(0.125), "13%");
  EXPECT_EQ(AnimationRow::percent(1.0), "100%");
  EXPECT_EQ(AnimationRow::seconds(0.45), "0.5 s");

  auto f = animate(json::array({animationJSON("a", Kind::spin)}), 2, 100, {{"asset", "m"}});
  // A write below the floor stores the floor (the slider itself stops at 0.1).
  emit f->find<GSlider>(animationRowKey("a", "duration"))->valueWritten(0.01);
  f->settle();
  // At 705,600,000 flicks a second this is 0.05 s, so the stored floor is lower than the 0.1 s at
  // which the slider stops. The 0.01 s written would have been 7,056,000.
  EXPECT_EQ(animations(*f)[0].duration, 35'280'000);
  EXPECT_EQ(lastUndo(*f), "Animation Duration");

  f->kit().advance(2);
  auto* turn = f->find<GSegmented>(animationRowKey("a", "direction"));
  ASSERT_EQ(turn->segments().size(), 2);
  EXPECT_EQ(turn->segments()[0]->text(), "Clockwise");
  testkit::click(*turn->segments()[1]);
  f->settle();
  // A spin shares the direction field with the sliding kinds, so its second choice is stored as
  // left.
  EXPECT_EQ(animations(*f)[0].direction, ProjectSnapshot::Direction::left);
  EXPECT_EQ(lastUndo(*f), "Animation Direction");

  f->kit().advance(2);
  // Counted after the earlier edits, so the whole drag, with all its intermediate values, must add
  // exactly one undo step.
  const int before = f->undo().count();
  testkit::drag(*f->find<GSlider>(animationRowKey("a", "amount")), animations(*f)[0].amount, 0.2);
  f->settle();
  EXPECT_EQ(f->undo().count(), before + 1);
  EXPECT_EQ(lastUndo(*f), "Animation Amount");
}

TEST(AnimationRow, ResetKeepsTheIdAndPhaseUnshortened) {
  // Differs from the defaults in two ways, switched off and with a low amount, so the reset has
  // something to undo in both. The id and the phase must survive, because the row's key and the
  // defaults used depend on them.
  json looping = animationJSON("keep", Kind::shimmer, Phase::loop, false);
  looping["amount"] = 0.2;
  auto f = animate(json::array({looping}));
  testkit::click(*f->find<GIconButton>(animationRowKey("keep", "reset")));
  f->settle();
  EXPECT_EQ(lastUndo(*f), "Reset Animation");
  const Animation defaults = DocumentWindowSlices::defaultAnimation(Kind::shimmer, Phase::loop);
  const Animation reset = animations(*f)[0];
  EXPECT_EQ(reset.id, "keep");
  EXPECT_EQ(reset.phase, Phase::loop);
  // The defaults are enabled, so a reset also switches a disabled animation back on.
  EXPECT_TRUE(reset.enabled);
  EXPECT_EQ(reset.duration, defaults.duration);
  EXPECT_NEAR(reset.amount, defaults.amount, 1e-6);

  // An enter fade on a 0.2 s clip: adding fits it into the clip, resetting does not.
  json fade = animationJSON("f", Kind::fade);
  // 0.2 s in flicks, exactly the length of the clip below.
  fade["duration"] = 141'120'000;
  auto g = animate(json::array({fade}), 0.2);
  testkit::click(*g->find<GIconButton>(animationRowKey("f", "reset")));
  g->settle();
  EXPECT_EQ(animations(*g)[0].duration, DocumentWindowSlices::defaultAnimation(Kind::fade).duration);
  // Makes the line above meaningful: the default is longer than the clip, so a reset that fitted
  // it to the clip would have stored a smaller number.
  EXPECT_GT(animations(*g)[0].duration, 141'120'000);
}

TEST(AnimationRow, AWriteForAClipThatIsGoneDoesNothing) {
  auto f = animate(json::array({animationJSON("a", Kind::shimmer)}));
  auto* amount = f->find<GSlider>(animationRowKey("a", "amount"));
  ASSERT_NE(amount, nullptr);
  // The clip is deleted while the row still shows; the row's write finds no clip.
  testing::apply(f->model(), {{"op", "clip.delete"}, {"id", "c1"}});
  // Throws away what has been sent so far, the deletion included, so that the final check sees
  // only what the slider causes.
  f->takeSent();
  amount->set(0.4);
  EXPECT_TRUE(f->takeSent().empty());
}

// --- Light settings ---

TEST(LightSettings, ControlsAndTextsByKind) {
  struct Case {
    Kind kind;
    const char* colour;
    bool angle;
    const char* width;
    bool softness;
  };
  // The last three values are whether there is an angle, the width's label (null for no width
  // slider) and whether there is a softness. Glow has none of the three, spotlight has all of
  // them, and the label of the width changes with the shape.
  for (const Case& c :
       {Case{Kind::holo, "Tint", true, "Band Width", false}, Case{Kind::glow, "Color", false, nullptr, false},
        Case{Kind::sheen, "Color", true, "Band Width", false},
        Case{Kind::sparkle, "Color", false, "Star Size", false},
        Case{Kind::spotlight, "Color", true, "Spot Size", true}}) {
    auto f = animate(json::array({animationJSON("a", c.kind)}));
    const std::string name(snapshot::rawValue(c.kind));
    auto* colourRow = f->find<GInspectorRow>(animationRowKey("a", "color.row"));
    ASSERT_NE(colourRow, nullptr) << name;
    // The label is read from the row around the colour well, because the word differs by kind:
    // holo says "Tint", the others "Color".
    EXPECT_EQ(colourRow->accessibleName(), c.colour) << name;
    EXPECT_NE(f->find<GSelect>(animationRowKey("a", "blend")), nullptr) << name;
    EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "angle")) != nullptr, c.angle) << name;
    auto* width = f->find<GSlider>(animationRowKey("a", "width"));
    EXPECT_EQ(width != nullptr, c.width != nullptr) << name;
    // The presence check above does not stop the test, so both pointers are tested again before
    // the name is read.
    if (width && c.width) {
      EXPECT_EQ(width->accessibleName(), c.width) << name;
    }
    EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "softness")) != nullptr, c.softness) << name;
  }
}

TEST(LightSettings, ValueTextsAndUndoNames) {
  json light = animationJSON("a", Kind::shimmer);
  // Chosen to show the formats: a negative whole angle with its degree sign, and fractions as
  // percentages, where 0.02 must read 2%.
  light["angle"] = -180;
  light["width"] = 0.02;
  light["softness"] = 0.7;
  auto f = animate(json::array({light}));
  EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "angle"))->accessibleValue(), QStringLiteral("-180\u00B0"));
  EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "width"))->accessibleValue(), "2%");
  EXPECT_EQ(f->find<GSlider>(animationRowKey("a", "softness"))->accessibleValue(), "70%");

  // Runs one change on its own: moves the kit's clock on, makes the write, lets the panel settle
  // and returns the name of the newest undo step. The changes look their control up by key inside
  // the call, so none depends on a pointer from before an earlier edit.
  const auto write = [&](const std::function<void()>& change) {
    f->kit().advance(2);
    change();
    f->settle();
    return lastUndo(*f);
  };
  EXPECT_EQ(write([&] { emit f->find<GColorWell>(animationRowKey("a", "color"))->hexWritten("#FF0000FF"); }),
            "Light Color");
  EXPECT_EQ(animations(*f)[0].color, "#FF0000FF");
  EXPECT_EQ(write([&] { testkit::choose(*f->find<GSelect>(animationRowKey("a", "blend")), "Multiply"); }),
            "Light Blend");
  EXPECT_EQ(animations(*f)[0].blend, ProjectSnapshot::Blend::multiply);
  EXPECT_EQ(write([&] { f->find<GSlider>(animationRowKey("a", "angle"))->set(40); }), "Light Angle");
  EXPECT_EQ(write([&] { f->find<GSlider>(animationRowKey("a", "width"))->set(0.5); }), "Light Width");
  EXPECT_EQ(write([&] { f->find<GSlider>(animationRowKey("a", "softness"))->set(0.3); }), "Light Softness");
  // Read after the width and softness writes, so it also shows that a later edit to the same light
  // keeps the earlier angle.
  EXPECT_DOUBLE_EQ(animations(*f)[0].angle, 40);
}

TEST(AnimatePanel, Pictures) {
  auto f =
      animate(json::array({animationJSON("m", Kind::pop), animationJSON("l1", Kind::shimmer, Phase::loop),
                           animationJSON("l2", Kind::glint, Phase::enter, false)}),
              3, 100, {{"asset", "m"}});
  for (bool dark : {false, true}) {
    testkit::picture(f->host(), "animate-panel", dark);
    // Each When control keeps its three phases inside its track in the narrow row.
    for (const char* id : {"m", "l1", "l2"}) {
      // Looked up afresh in each pass, after the theme has been applied for the picture, so both
      // themes are measured.
      auto* when = f->find<GSegmented>(animationRowKey(id, "phase"));
      ASSERT_NE(when, nullptr) << id;
      EXPECT_TRUE(testkit::drawnWhole(*when)) << id;
    }
  }
}

}  // namespace
}  // namespace zoetra
