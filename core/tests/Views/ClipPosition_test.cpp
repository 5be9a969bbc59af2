// The clip panel's position section on the real widgets: rows read at the playhead and rounded,
// writes in the row's units through auto-key, the keyframe toggles, the resets, keyframes past the
// clip's end, the engine's own clip length, and static values where the engine cannot answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GKeyframeButton.h"
#include "DesignSystem/Components/GNumberField.h"
#include "Views/ClipInspectorKit.h"
#include "Views/Inspector/ClipPositionSection.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::key;
using json = nlohmann::json;

using testkit::second;
// Half the frame step of a document without video (1/30 s): the keyframe-at-playhead tolerance.
constexpr std::int64_t halfFrame = 11'760'000;

json transform(double x, double y = 0.5, double scale = 1, double rotation = 0) {
  return {{"x", x}, {"y", y}, {"scale", scale}, {"rotation", rotation}};
}

// Clip "c1" from 1 s, `seconds` of source at `speed`, over a 4-second clip on the track below so
// the playhead can stand before and after it; selected.
std::unique_ptr<ClipFixture> clipWith(json fields, double seconds = 2, int speed = 100) {
  auto f = std::make_unique<ClipFixture>(
      std::vector<testkit::TrackRow>{{"t1", {{"base", 0, 4}}}, {"t2", {{"c1", 1, seconds, speed, fields}}}});
  f->select("c1");
  return f;
}

GStepperField& stepper(ClipFixture& f, const char* row) {
  auto* field = f.find<GStepperField>(QStringLiteral("position.") + row);
  EXPECT_NE(field, nullptr) << row;
  return *field;
}

GKeyframeButton& diamond(ClipFixture& f, const char* row) {
  auto* button = f.find<GKeyframeButton>(QStringLiteral("position.") + row + ".key");
  EXPECT_NE(button, nullptr) << row;
  return *button;
}

void seek(ClipFixture& f, std::int64_t time) {
  f.model().transport().seek(time);
  f.settle();
}

// --- Reading ---

TEST(ClipPosition, StaticValuesShowInTheRowsUnitsRoundedHalfAwayFromZero) {
  auto f = clipWith({{"transform", transform(0.125, -0.125, 1, -0.5)}});
  EXPECT_EQ(stepper(*f, "x").value(), 13);
  EXPECT_EQ(stepper(*f, "y").value(), -13);
  EXPECT_EQ(stepper(*f, "scale").value(), 100);
  EXPECT_EQ(stepper(*f, "rotation").value(), -1);
  EXPECT_EQ(stepper(*f, "x").accessibleValue(), "13 %");
  EXPECT_EQ(stepper(*f, "rotation").accessibleValue(), "-1 °");
  for (const char* row : {"x", "y", "scale", "rotation"})
    EXPECT_EQ(diamond(*f, row).accessibleValue(), "Not animated") << row;
  EXPECT_EQ(f->find<GStatusLine>("position.offscreen.note"), nullptr) << "no keyframes past the end";
}

// Keys of x at local 0 and 1 s: the number follows the playhead, before and after the clip it holds
// the first and last frame's value, and no move is an edit.
TEST(ClipPosition, AnimatedValuesFollowThePlayheadWithoutAnEdit) {
  auto f = clipWith({{"keyframes", json::array({key("x", 0, 0.2), key("x", second, 0.6)})}});
  struct Stop {
    std::int64_t playhead;
    qint64 shown;
    const char* button;
  };
  // Before the clip the playhead stands on its first frame, where the first key lies.
  for (const Stop& stop :
       {Stop{second + second / 2, 40, "Animated"}, Stop{second + second / 4, 30, "Animated"},
        Stop{0, 20, "Keyframe here"}, Stop{second / 2, 20, "Keyframe here"},
        Stop{3 * second + second / 2, 60, "Animated"}}) {
    seek(*f, stop.playhead);
    EXPECT_EQ(stepper(*f, "x").value(), stop.shown) << stop.playhead;
    EXPECT_EQ(diamond(*f, "x").accessibleValue(), stop.button) << stop.playhead;
  }
  EXPECT_EQ(diamond(*f, "y").accessibleValue(), "Not animated");
  EXPECT_EQ(f->takeSent(), std::vector<json>{});
  EXPECT_EQ(f->undo().count(), 0);
}

// --- Writing ---

struct Typed {
  const char* name;
  const char* row;
  const char* text;
  qint64 kept;  // what the stepper holds after the commit
  const char* field;
  double written;
  const char* undoName;
};

class TypedValue : public ::testing::TestWithParam<Typed> {};

TEST_P(TypedValue, WritesTheHeldValueInStoredUnits) {
  const Typed& c = GetParam();
  auto f = clipWith({{"transform", transform(0.125, 0.5, 1, 10)}});
  testkit::type(stepper(*f, c.row), c.text);
  f->settle();
  EXPECT_EQ(stepper(*f, c.row).value(), c.kept);
  const std::vector<json> sent = f->takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["op"], "clip.set");
  EXPECT_EQ(sent[0]["transform"][c.field], c.written);
  EXPECT_FALSE(sent[0].contains("keyframes")) << "nothing animated, auto-key off: static";
  EXPECT_EQ(f->undo().text(0), c.undoName);
}

const Typed typed[] = {
    {"RotationHeldAt3600", "rotation", "4000", 3600, "rotation", 3600.0, "Rotate Layer"},
    {"XInPercent", "x", "50", 50, "x", 0.5, "Move Layer"},
    {"YHeldAtMinus100", "y", "-500", -100, "y", -1.0, "Move Layer"},
    {"ScaleHeldAtOnePercent", "scale", "0", 1, "scale", 0.01, "Scale Layer"},
};

INSTANTIATE_TEST_SUITE_P(ClipPosition, TypedValue, ::testing::ValuesIn(typed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipPosition, TheStepAppliesToTheShownInteger) {
  auto f = clipWith({{"transform", transform(0.125)}});
  testkit::click(stepper(*f, "x").increase());
  f->settle();
  const std::vector<json> sent = f->takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["transform"]["x"], 0.14) << "13 + 1, not 12.5 + 1";
  EXPECT_EQ(f->undo().text(0), "Move Layer");
  EXPECT_EQ(stepper(*f, "x").value(), 14);
}

TEST(ClipPosition, WritingTheStoredValueAddsNoStep) {
  auto f = clipWith({{"transform", transform(0.5)}});
  // The stepper itself writes nothing for an unchanged number; the binding must not either.
  emit stepper(*f, "x").valueWritten(50);
  f->settle();
  testkit::type(stepper(*f, "x"), "50");
  f->settle();
  EXPECT_EQ(f->takeSent(), std::vector<json>{});
  EXPECT_EQ(f->undo().count(), 0);
}

TEST(ClipPosition, AScaleBeyondTheRowsRangeIsLeftAloneWhenTabbedThrough) {
  // The canvas's corners scale past 1000 %; the row shows it and only typing changes it.
  auto f = clipWith({{"transform", transform(0.5, 0.5, 12)}});
  GStepperField& scale = stepper(*f, "scale");
  EXPECT_EQ(scale.entry().text(), "1200");
  f->host().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f->host()));
  stepper(*f, "x").entry().setFocus();
  bool passed = false;
  for (int tab = 0; tab < 12 && !passed; ++tab) {
    passed = QApplication::focusWidget() == &scale.entry();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    f->settle();
  }
  ASSERT_TRUE(passed) << "the focus went through the scale row";
  EXPECT_EQ(f->takeSent(), std::vector<json>{});
  EXPECT_EQ(f->undo().count(), 0);
  EXPECT_EQ(stepper(*f, "scale").entry().text(), "1200");
}

TEST(ClipPosition, AnAnimatedRowWritesAKeyframeAtThePlayhead) {
  auto f = clipWith({{"keyframes", json::array({key("x", 0, 0.2), key("x", second, 0.6)})}});
  seek(*f, second + second / 2);
  testkit::type(stepper(*f, "x"), "70");
  f->settle();
  const std::vector<ProjectSnapshot::Keyframe> keys = f->model().clip("c1")->keyframes;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].t, second / 2);
  EXPECT_FLOAT_EQ(keys[1].value, 0.7f);
  EXPECT_EQ(f->undo().text(0), "Move Layer");
  EXPECT_EQ(stepper(*f, "x").value(), 70);
  EXPECT_EQ(diamond(*f, "x").accessibleValue(), "Keyframe here");
}

// --- Keyframe toggles ---

TEST(ClipPosition, AKeyWithinHalfAFrameIsKeyedAndTheToggleRemovesThenAddsIt) {
  const std::int64_t near = second / 2 + halfFrame;
  auto f = clipWith({{"keyframes", json::array({key("x", 0, 0.2), key("x", near, 0.6)})}});
  seek(*f, second + second / 2);
  GKeyframeButton* button = &diamond(*f, "x");
  EXPECT_EQ(button->state(), GKeyframeButton::State::keyed);
  EXPECT_EQ(button->accessibleName(), "Remove X keyframe");

  testkit::click(*button);
  f->settle();
  EXPECT_EQ(f->undo().text(0), "Remove Keyframe");
  ASSERT_EQ(f->model().clip("c1")->keyframes.size(), 1u);
  button = &diamond(*f, "x");
  EXPECT_EQ(button->state(), GKeyframeButton::State::animated);
  EXPECT_EQ(button->accessibleName(), "Add X keyframe");

  f->kit().advance(2);
  testkit::click(*button);
  f->settle();
  EXPECT_EQ(f->undo().text(1), "Add Keyframe");
  const std::vector<ProjectSnapshot::Keyframe> keys = f->model().clip("c1")->keyframes;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].t, second / 2);
  EXPECT_EQ(diamond(*f, "x").state(), GKeyframeButton::State::keyed);

  // One flick further than half a frame is not at the playhead.
  auto apart = clipWith({{"keyframes", json::array({key("x", 0, 0.2), key("x", near + 1, 0.6)})}});
  seek(*apart, second + second / 2);
  EXPECT_EQ(diamond(*apart, "x").state(), GKeyframeButton::State::animated);
}

TEST(ClipPosition, TheResetsGoThroughAutoKey) {
  auto f = clipWith({{"transform", transform(0.2, 0.3, 2, 30)}});
  seek(*f, 2 * second);
  testkit::click(*f->find<GButton>("position.center"));
  f->settle();
  EXPECT_EQ(f->undo().text(0), "Align to Center");
  ProjectSnapshot::Clip clip = *f->model().clip("c1");
  EXPECT_EQ(clip.transform.x, 0.5);
  EXPECT_EQ(clip.transform.y, 0.5);
  EXPECT_TRUE(clip.keyframes.empty()) << "auto-key off: static";

  f->model().transport().setAutoKey(true);
  f->kit().advance(2);
  testkit::click(*f->find<GButton>("position.reset"));
  f->settle();
  EXPECT_EQ(f->undo().text(1), "Reset Scale & Rotation");
  clip = *f->model().clip("c1");
  EXPECT_EQ(clip.transform.scale, 2) << "keyed, not written over";
  using P = ProjectSnapshot::KeyProperty;
  std::set<std::pair<P, std::int64_t>> keyed;
  for (const ProjectSnapshot::Keyframe& k : clip.keyframes) keyed.emplace(k.property, k.t);
  EXPECT_EQ(keyed, (std::set<std::pair<P, std::int64_t>>{
                       {P::scale, 0}, {P::rotation, 0}, {P::scale, second}, {P::rotation, second}}));
  EXPECT_EQ(stepper(*f, "scale").value(), 100);
  EXPECT_EQ(stepper(*f, "rotation").value(), 0);
  EXPECT_EQ(diamond(*f, "scale").state(), GKeyframeButton::State::keyed);
}

// --- Keyframes past the end ---

TEST(ClipPosition, KeyframesPastTheEndAreCountedAndRemoved) {
  struct Case {
    json keys;
    QString text;
  };
  const Case cases[] = {
      {json::array({key("x", 0, 0.2), key("opacity", 2 * second, 50)}), "1 keyframe is past the clip's end."},
      {json::array({key("x", 0, 0.2), key("x", 2 * second, 0.3), key("y", 3 * second, 0.1),
                    key("scale", 5 * second, 2)}),
       "3 keyframes are past the clip's end."},
  };
  for (const Case& c : cases) {
    auto f = clipWith({{"keyframes", c.keys}});
    auto* note = f->find<GStatusLine>("position.offscreen.note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), c.text);
    testkit::click(*f->find<GButton>("position.offscreen.remove"));
    f->settle();
    EXPECT_EQ(f->undo().text(0), "Remove Offscreen Keyframes");
    EXPECT_EQ(f->model().clip("c1")->keyframes.size(), 1u);
    EXPECT_EQ(f->find<GStatusLine>("position.offscreen.note"), nullptr);
    EXPECT_EQ(f->find<GButton>("position.offscreen.remove"), nullptr);
  }
}

// At 200 % a source of 2 s and 1 flick lasts 1 s and half a flick: the panel cuts that to 1 s, the
// engine rounds it to 1 s and 1 flick. A held key at exactly 1 s is therefore past the end for the
// panel's count, yet it is the engine's last frame, which shows after the clip.
TEST(ClipPosition, ThePanelCutsTheClipLengthAndTheEngineRoundsIt) {
  const std::int64_t span = 2 * second + 1;
  auto f = clipWith({{"source_out", span},
                     {"keyframes", json::array({key("x", 0, 0.2, "hold"), key("x", second, 0.6, "hold")})}},
                    2, 200);
  EXPECT_EQ(DocumentWindowSlices::length(*f->model().clip("c1")), second);
  ASSERT_NE(f->find<GStatusLine>("position.offscreen.note"), nullptr);
  EXPECT_EQ(f->find<GStatusLine>("position.offscreen.note")->text(), "1 keyframe is past the clip's end.");
  seek(*f, second + second / 2);
  EXPECT_EQ(stepper(*f, "x").value(), 20);
  seek(*f, 3 * second);
  EXPECT_EQ(stepper(*f, "x").value(), 60) << "the engine's last frame is local time 1 s";
}

// --- Where the engine cannot answer ---

TEST(ClipPosition, AClipTheEngineDoesNotKnowOrNoProjectShowsTheStaticValues) {
  auto f = clipWith({{"keyframes", json::array({key("x", 0, 0.2), key("x", second, 0.6)})}});
  seek(*f, 2 * second);
  ProjectSnapshot::Clip ghost = *f->model().clip("c1");
  ghost.id = "ghost";
  ghost.transform.x = 0.3;
  testkit::SectionOnly<ClipPositionSection> unknown(f->model(), ghost);
  EXPECT_EQ(unknown.find<GStepperField>("position.x")->value(), 30);

  testkit::InspectorFixture none(testkit::InspectorFixture::NoProject{}, InspectorTab::clip);
  ghost.id = "c1";
  testkit::SectionOnly<ClipPositionSection> without(none.model(), ghost);
  EXPECT_EQ(without.find<GStepperField>("position.x")->value(), 30);
  EXPECT_EQ(without.find<GKeyframeButton>("position.x.key")->state(), GKeyframeButton::State::keyed)
      << "the keys are the clip's own: the playhead at 0 is on the first";
}

}  // namespace
}  // namespace zoetra
