// The transition section on the real widgets: the duration's bound from the two clips it joins,
// the note on a duration the media shortened, one undo step per drag, the dip colour row and
// removal.
#include "Views/Inspector/TransitionSection.h"

#include <gtest/gtest.h>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "Views/ClipInspectorKit.h"

namespace zoetra {
namespace {

using testkit::ClipFixture;
using testkit::media;
using json = nlohmann::json;

using testkit::second;

// Clips "a" and "b" end to end on one track, with a crossfade at the cut, selected; nothing else
// is selected.
std::unique_ptr<ClipFixture> joined(testkit::ClipRow left, testkit::ClipRow right,
                                    const json& assets = json::array()) {
  // The speed shortens a clip on the timeline, so 3 s at 200 percent puts the right clip 1.5 s
  // after the left start. Any start the caller gave the right clip is overwritten.
  right.start = left.start + left.seconds * 100 / left.speedPct;
  auto f = std::make_unique<ClipFixture>(std::vector<testkit::TrackRow>{{"t1", {left, right}}}, assets);
  f->model().addTransition(ProjectSnapshot::TransitionKind::crossfade, "t1", "a", "b");
  f->select(std::nullopt);
  f->settle();
  return f;
}

// Dereferences the selected id unchecked, so a transition must be selected, as it is after
// joined().
QString transitionID(ClipFixture& f) { return *f.model().selection().selectedTransitionID(); }

struct BoundCase {
  const char* name;
  double left;
  double right;
  // In percent: the right clip lasts right * 100 / rightSpeed seconds on the timeline.
  int rightSpeed;
  double upper;
};

class DurationBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DurationBound, IsTheShorterNeighbourWithinPointTwoAndFourSeconds) {
  const BoundCase& c = GetParam();
  auto f = joined({"a", 0, c.left}, {"b", 0, c.right, c.rightSpeed});
  auto* duration = f->find<GSlider>("transition.duration");
  ASSERT_NE(duration, nullptr);
  EXPECT_DOUBLE_EQ(duration->model().lower, 0.1);
  EXPECT_DOUBLE_EQ(duration->model().upper, c.upper);
}

// The upper bounds worked out: min(3, 1.2) gives 1.2; min(10, 8) is cut to 4; min(3, 0.15) is
// raised to 0.2, which still leaves the slider some travel above its lower end of 0.1; 2 s at 200
// percent lasts 1 s, so min(3, 1) gives 1.
const BoundCase bounds[] = {
    {"ThreeAndOnePointTwo", 3.0, 1.2, 100, 1.2},
    {"TenAndEight", 10, 8, 100, 4.0},
    {"ShorterThanTheFloor", 3.0, 0.15, 100, 0.2},
    {"TwoSecondsAtDoubleSpeed", 3.0, 2.0, 200, 1.0},
};

// Googletest accepts only letters, digits and underscores in these names and needs them unique, so
// a new row must be named that way.
INSTANTIATE_TEST_SUITE_P(Transition, DurationBound, ::testing::ValuesIn(bounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transition, ANeighbourThatIsGoneBoundsAtTheFloor) {
  auto f = joined({"a", 0, 3}, {"b", 0, 3});
  // Edits a copy, so the model keeps its real transition. With no clip for the right id, the 3 s
  // left clip does not set the bound by itself: the result falls to 0.2.
  ProjectSnapshot::Transition transition = *f->model().selectedTransition();
  transition.right = QStringLiteral("gone");
  EXPECT_DOUBLE_EQ(TransitionSection::upperBound(f->model().allClips(), transition), 0.2);
}

TEST(Transition, AStoredDurationAboveTheBoundStaysUntilTheSliderMoves) {
  auto f = joined({"a", 0, 3}, {"b", 0, 3});
  const QString id = transitionID(*f);
  testing::setTransition(f->model(), id, {{"duration", 2 * second}}, "Transition Duration");
  f->settle();
  // The right clip is trimmed to 1 s after the transition was made.
  f->apply({{"op", "clip.set"}, {"id", "b"}, {"source_out", 1 * second}});
  f->settle();
  const std::int64_t kept = f->model().selectedTransition()->duration;
  ASSERT_EQ(kept, 2 * second);
  auto* duration = f->find<GSlider>("transition.duration");
  // The range shrinks to the trimmed clip's 1 s while the readout still tells the stored 2 s;
  // clamping the value just to display it would lose the stored duration.
  EXPECT_DOUBLE_EQ(duration->model().upper, 1.0);
  EXPECT_EQ(duration->accessibleValue(), "2.00 s");
  // Drops the operations sent so far, so the next takeSent() reports only what showing the section
  // would write by itself.
  f->takeSent();
  f->settle();
  EXPECT_TRUE(f->takeSent().empty()) << "showing the section writes nothing";
  EXPECT_EQ(f->model().selectedTransition()->duration, kept);
}

// Both clips last 3 s, so the slider's own range accepts 2.0 and it is the media that cuts it
// down. The right clip has 0.4 s of movie before its in point and the transition lies evenly
// across the cut, which gives 2 * 0.4 = 0.8 s. The left clip has plenty to spare, from 3 s to 60
// s.
TEST(Transition, ADurationTheMediaLimitsIsNotedAndAFittingOneClearsTheNote) {
  // The right clip starts 0.4 s into a 60-second movie: 0.8 s of transition at most.
  const json assets = json::array({media(MediaAsset::Kind::video, "a.mov").engineAsset("m")});
  auto f = joined(
      {"a", 0, 3, 100, {{"asset", "m"}}},
      {"b", 0, 3, 100, {{"asset", "m"}, {"source_in", 282'240'000}, {"source_out", 2'399'040'000}}}, assets);
  EXPECT_EQ(f->find<GStatusLine>("transition.note"), nullptr);
  f->kit().advance(2);
  f->find<GSlider>("transition.duration")->set(2.0);
  f->settle();
  EXPECT_EQ(f->find<GSlider>("transition.duration")->accessibleValue(), "0.80 s");
  auto* note = f->find<GStatusLine>("transition.note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "Limited to 0.80s by the media beyond the cut.");

  f->kit().advance(2);
  f->find<GSlider>("transition.duration")->set(0.5);
  f->settle();
  EXPECT_EQ(f->find<GStatusLine>("transition.note"), nullptr);
  EXPECT_EQ(f->model().selectedTransition()->duration, second / 2);
}

TEST(Transition, ADragIsOneStepAndWritesWholeFlicks) {
  auto f = joined({"a", 0, 3}, {"b", 0, 3});
  const int before = f->undo().count();
  f->kit().advance(2);
  f->takeSent();
  testkit::drag(*f->find<GSlider>("transition.duration"), 0.5, 1.35);
  f->settle();
  // The exact count fails in both directions: when the drag merges into the step that added the
  // transition, and when it adds a step for each move. Steps are indexed from zero, so the new one
  // is at index before.
  ASSERT_EQ(f->undo().count(), before + 1);
  EXPECT_EQ(f->undo().text(before), "Transition Duration");
  // A drag may send several operations, so the last one is checked: 1.35 s * 705'600'000 units per
  // second = 952'560'000, a whole number.
  const std::vector<json> sent = f->takeSent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(
      sent.back(),
      (json{{"op", "transition.set"}, {"id", transitionID(*f).toStdString()}, {"duration", 952'560'000}}));
}

TEST(Transition, DipShowsItsColourRowAndRemoveTakesTheSectionAway) {
  auto f = joined({"a", 0, 3}, {"b", 0, 3});
  EXPECT_EQ(f->find<GColorWell>("transition.color"), nullptr);
  f->kit().advance(2);
  testkit::choose(*f->find<GSelect>("transition.kind"), "Dip to Color");
  f->settle();
  EXPECT_EQ(f->undo().text(f->undo().count() - 1), "Transition Kind");
  auto* well = f->find<GColorWell>("transition.color");
  ASSERT_NE(well, nullptr);
  EXPECT_EQ(well->accessibleName(), "Dip color");

  f->kit().advance(2);
  // Raises the well's signal directly instead of typing into it; the section has to carry the hex
  // text to the model unchanged.
  emit well->hexWritten(QStringLiteral("#FF0000FF"));
  f->settle();
  EXPECT_EQ(f->undo().text(f->undo().count() - 1), "Dip Color");
  EXPECT_EQ(f->model().selectedTransition()->color, "#FF0000FF");

  f->kit().advance(2);
  testkit::choose(*f->find<GSelect>("transition.kind"), "Wipe Left");
  f->settle();
  EXPECT_EQ(f->find<GColorWell>("transition.color"), nullptr);

  testkit::click(*f->find<GButton>("transition.remove"));
  f->settle();
  EXPECT_EQ(f->undo().text(f->undo().count() - 1), "Remove Transition");
  EXPECT_EQ(f->find<GSlider>("transition.duration"), nullptr);
  // With the transition gone and no clip selected since joined(), only the empty section remains.
  EXPECT_EQ(f->sections(), std::vector<QString>{"empty"});
}

TEST(Transition, Pictures) {
  const json assets = json::array({media(MediaAsset::Kind::video, "a.mov").engineAsset("m")});
  auto f = joined(
      {"a", 0, 3, 100, {{"asset", "m"}}},
      {"b", 0, 3, 100, {{"asset", "m"}, {"source_in", 282'240'000}, {"source_out", 2'399'040'000}}}, assets);
  // The kind changes first, then 2 s is asked for where the movie allows 0.8 s, so the note has to
  // show for a dip as well as for a crossfade.
  testing::setTransition(f->model(), transitionID(*f), {{"kind", "dip"}}, "Transition Kind");
  testing::setTransition(f->model(), transitionID(*f), {{"duration", 2 * second}}, "Transition Duration");
  f->settle();
  for (bool dark : {false, true}) {
    const QImage image = testkit::picture(f->host(), "transition-section-limited", dark);
    // The note on the shortened duration is written.
    auto* note = f->find<GStatusLine>("transition.note");
    ASSERT_NE(note, nullptr);
    // Asked relative to the host, so the answer does not depend on the host itself being shown.
    EXPECT_TRUE(note->isVisibleTo(&f->host()));
    EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(*note, f->host())));
  }
}

}  // namespace
}  // namespace zoetra
