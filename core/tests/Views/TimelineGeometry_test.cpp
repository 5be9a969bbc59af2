// The timeline's placement rules, hit test, ruler ticks and labels, as tables.
#include "Views/Timeline/TimelineGeometry.h"

#include <gtest/gtest.h>

#include "App/Model/Transport/Timecode.h"
#include "TimelineScene.h"

namespace zoetra {
namespace {

using testkit::key;
using testkit::sceneClip;
using testkit::sceneTrack;
using testkit::seconds;
using Kind = TimelineTarget::Kind;

// Reverses the stored tracks so that index 0 is the top lane. The snapshot is left as it is, so a
// test can hand both to the hit test. Zoom is points per second; scroll is the time at the left
// edge, in flicks.
TimelineGeometry geometryOf(const ProjectSnapshot& snapshot, double zoom = 120, std::int64_t scroll = 0) {
  TimelineGeometry g;
  g.zoom = zoom;
  g.scroll = scroll;
  g.tracks.assign(snapshot.tracks.rbegin(), snapshot.tracks.rend());
  return g;
}

TEST(TimelineGeometry, LanesShowTheLastStoredTrackOnTopAndStartAtTheRuler) {
  ProjectSnapshot snapshot;
  snapshot.tracks = {sceneTrack("t1", {}), sceneTrack("t2", {})};
  TimelineGeometry g = geometryOf(snapshot);
  EXPECT_EQ(g.tracks[0].id, "t2");
  EXPECT_EQ(g.tracks[1].id, "t1");
  struct Case {
    double y, laneScroll;
    std::optional<std::size_t> lane;
  };
  // The ruler takes 24 points and a lane 44, each lane owning its top edge but not its bottom one:
  // 68 is already lane 1, and 112 = 24 + 2 × 44 is past the last. The lane scroll is added to y
  // before the lane is chosen, so y 30 scrolled by 50 is read as 80, in lane 1.
  for (const Case& c : std::vector<Case>{{23.9, 0, std::nullopt},
                                         {24, 0, 0},
                                         {67.9, 0, 0},
                                         {68, 0, 1},
                                         {111.9, 0, 1},
                                         {112, 0, std::nullopt},
                                         {24, 44, 1},
                                         {30, 50, 1}}) {
    g.laneScroll = c.laneScroll;
    EXPECT_EQ(g.lane(c.y), c.lane) << "y " << c.y << " lane scroll " << c.laneScroll;
  }
  g.laneScroll = 10;
  EXPECT_DOUBLE_EQ(g.laneTop(1), 24 + 44 - 10);
}

TEST(TimelineGeometry, TimesAndPositionsRoundTrip) {
  TimelineGeometry g;
  g.zoom = 120;
  g.scroll = seconds(2);
  // x is the time less the scroll, times the zoom: (3 - 2) × 120 = 120. Times before the left edge
  // come out negative, not clamped.
  EXPECT_DOUBLE_EQ(g.x(seconds(3)), 120);
  EXPECT_DOUBLE_EQ(g.x(seconds(1.5)), -60);
  EXPECT_EQ(g.time(120), seconds(3));
  EXPECT_EQ(g.time(-60), seconds(1.5));
  // Rounded to the nearest flick on both sides of zero, not truncated.
  g.scroll = 0;
  // One second is 705,600,000 flicks, so at this zoom a point is two flicks: 0.35 points is 0.7 of
  // a flick and gives 1, 0.15 points is 0.3 and gives 0.
  g.zoom = 705'600'000.0 / 2;
  EXPECT_EQ(g.time(0.35), 1);
  EXPECT_EQ(g.time(-0.35), -1);
  EXPECT_EQ(g.time(0.15), 0);
}

TEST(TimelineGeometry, ClipAndTransitionRectangles) {
  TimelineGeometry g;
  struct Case {
    const char* name;
    ProjectSnapshot::Clip clip;
    QRectF rect;
  };
  // Width is the length times 100 / speed, so 0.01 s at speed 1 lasts 1 s, or 120 points. Speed 0
  // has to give the same rectangle, as it can't be divided by.
  ProjectSnapshot::Clip stalled = sceneClip("s", 0, 0.01, {}, 0);
  ProjectSnapshot::Clip crawling = sceneClip("c", 0, 0.01, {}, 1);
  // Clips sit 3 points below the lane top, 24 + 3 = 27, and are 38 high, which leaves 3 points of
  // the 44 below them. The sliver would be 0.12 points wide; it keeps its left edge and grows to
  // 2.
  for (const Case& c : std::vector<Case>{
           {"one second at 1 s", sceneClip("a", 1, 1), {120, 27, 120, 38}},
           {"half speed doubles", sceneClip("b", 0, 1, {}, 50), {0, 27, 240, 38}},
           {"speed 0 counts as 1 percent", stalled, {0, 27, 120, 38}},
           {"speed 1 percent", crawling, {0, 27, 120, 38}},
           {"a sliver is 2 points wide", sceneClip("d", 1, 0.001), {120, 27, 2, 38}},
       }) {
    EXPECT_EQ(g.clipRect(c.clip, 24), c.rect) << c.name;
  }
  // Centred on the cut; a short one widens to the right only.
  EXPECT_EQ(g.transitionRect(seconds(2), seconds(0.5), 24), QRectF(210, 32, 60, 28));
  // 0.01 s is 1.2 points, so the left edge is 240 - 0.6 = 239.4. The minimum width of 6 is applied
  // after that, which is why the rectangle is no longer centred.
  EXPECT_EQ(g.transitionRect(seconds(2), seconds(0.01), 24), QRectF(239.4, 32, 6, 28));
  // Keyframe times count from the clip's start: 1 s + 0.5 s is x 180. The centre is 9 points above
  // the clip's bottom edge, 27 + 38 - 9 = 56.
  EXPECT_EQ(g.keyframeCentre(QRectF(120, 27, 120, 38), seconds(1), seconds(0.5)), QPointF(180, 56));
}

// Lane 0 ("top"): c1 at 1 s for 1 s (x 120 ... 240) with keyframes at 0 and 0.05 s, two properties at
// 0; w20 at 3 s, 20 points wide (x 360 ... 380). Lane 1 ("bottom"): l 0 ... 2 s and r 2 ... 4 s with a
// 0.5-s transition on their cut (x 210 ... 270), l with a keyframe at 2 s on the transition. Range
// marks at 1 s and 1.1 s (x 120 and 132).
ProjectSnapshot hitScene() {
  ProjectSnapshot snapshot;
  ProjectSnapshot::Clip c1 = sceneClip("c1", 1, 1);
  // The later keyframe is stored first, so a tie between diamonds can't be settled by stored order
  // and still pass.
  c1.keyframes = {key(seconds(0.05)), key(0), key(0, ProjectSnapshot::KeyProperty::scale)};
  ProjectSnapshot::Clip left = sceneClip("l", 0, 2);
  left.keyframes = {key(seconds(2))};
  const ProjectSnapshot::Clip w20 = sceneClip("w20", 3, 20.0 / 120);
  // "bottom" is stored first and so becomes lane 1 once geometryOf has reversed the tracks.
  snapshot.tracks = {sceneTrack("bottom", {left, sceneClip("r", 2, 2)}), sceneTrack("top", {c1, w20})};
  ProjectSnapshot::Transition transition;
  transition.id = "tr";
  transition.track = "bottom";
  transition.left = "l";
  transition.right = "r";
  transition.duration = seconds(0.5);
  // One naming a clip of another track is skipped.
  ProjectSnapshot::Transition stray = transition;
  stray.id = "stray";
  stray.right = "c1";
  // The stray comes first, so a hit test that didn't skip it would find it on the cut before "tr".
  snapshot.transitions = {stray, transition};
  snapshot.output.rangeStart = seconds(1);
  snapshot.output.rangeEnd = seconds(1.1);
  return snapshot;
}

TEST(TimelineGeometry, HitTestTable) {
  const ProjectSnapshot snapshot = hitScene();
  const TimelineGeometry g = geometryOf(snapshot);
  const auto target = [](Kind kind, const char* id = "", std::int64_t t = 0) {
    return TimelineTarget::of(kind, QString::fromUtf8(id), t);
  };
  struct Case {
    const char* name;
    QPointF p;
    std::optional<QString> focused;
    TimelineTarget expected;
  };
  // Top of lane 1, clip inset, clip height, then 9 up from the bottom edge: y 100. That is inside
  // the transition, which covers y 76 to 104, so the two compete for the point.
  const double lane1Diamond = 68 + 3 + 38 - 9;
  // Order decides where zones overlap. At x 126 both marks are 6 points away and the start wins.
  // At (240, 72) the trailing edge of l and the leading edge of r meet, and l wins. A focused
  // clip's diamond beats the transition over it. Between diamonds at x 120 and 126, the pointer at
  // 124 takes the second, and at 123, 3 points from each, the earlier.
  for (const Case& c : std::vector<Case>{
           {"ruler near both marks", {126, 10}, std::nullopt, target(Kind::rangeStart)},
           {"ruler near the end mark only", {135, 10}, std::nullopt, target(Kind::rangeEnd)},
           {"ruler elsewhere", {500, 10}, std::nullopt, target(Kind::playhead)},
           {"y 24 is lane 0, above its clips", {150, 24}, std::nullopt, target(Kind::empty)},
           {"clip body", {180, 40}, std::nullopt, target(Kind::move, "c1")},
           {"leading zone of a wide clip", {129.9, 40}, std::nullopt, target(Kind::trimLeading, "c1")},
           {"past the 10-point zone", {130.1, 40}, std::nullopt, target(Kind::move, "c1")},
           {"trailing zone", {231, 40}, std::nullopt, target(Kind::trimTrailing, "c1")},
           {"3 points outside the end", {243, 40}, std::nullopt, target(Kind::trimTrailing, "c1")},
           {"20-point clip, 4 outside", {356, 40}, std::nullopt, target(Kind::trimLeading, "w20")},
           {"20-point clip, 5 outside", {355, 40}, std::nullopt, target(Kind::empty)},
           {"20-point clip, middle", {370, 40}, std::nullopt, target(Kind::move, "w20")},
           {"20-point clip, 5-point trailing zone",
            {375.5, 40},
            std::nullopt,
            target(Kind::trimTrailing, "w20")},
           {"transition body over both clips", {230, 90}, std::nullopt, target(Kind::transition, "tr")},
           {"transition edge just outside", {207, 90}, std::nullopt, target(Kind::transitionEdge, "tr")},
           {"transition edge inside", {213, 90}, std::nullopt, target(Kind::transitionEdge, "tr")},
           {"above the transition: the first clip", {240, 72}, std::nullopt, target(Kind::trimTrailing, "l")},
           {"diamond of an unfocused clip",
            {240, lane1Diamond},
            std::nullopt,
            target(Kind::transition, "tr")},
           {"focused diamond over a transition",
            {240, lane1Diamond},
            QString("l"),
            target(Kind::keyframe, "l", seconds(2))},
           {"focused clip in another lane",
            {240, lane1Diamond},
            QString("c1"),
            target(Kind::transition, "tr")},
           {"nearer of two diamonds", {124, 56}, QString("c1"), target(Kind::keyframe, "c1", seconds(0.05))},
           {"equally near: the earlier", {123, 56}, QString("c1"), target(Kind::keyframe, "c1", 0)},
           {"diamond out of reach", {120, 64}, QString("c1"), target(Kind::trimLeading, "c1")},
           {"below the last lane", {150, 113}, std::nullopt, target(Kind::empty)},
       }) {
    EXPECT_EQ(timelineTarget(c.p, g, &snapshot, c.focused), c.expected) << c.name;
  }
}

TEST(TimelineGeometry, HitTestWithoutASnapshot) {
  const TimelineGeometry g;
  // Without a snapshot the start mark still answers near x 0, and with no tracks a point under the
  // ruler is empty.
  EXPECT_EQ(timelineTarget({5, 10}, g, nullptr, std::nullopt).kind, Kind::rangeStart);
  EXPECT_EQ(timelineTarget({50, 10}, g, nullptr, std::nullopt).kind, Kind::playhead);
  EXPECT_EQ(timelineTarget({50, 40}, g, nullptr, std::nullopt).kind, Kind::empty);
}

TEST(TimelineGeometry, KeyTimesAreDistinctAndAscending) {
  ProjectSnapshot::Clip clip = sceneClip("c", 0, 1);
  // 30 is there for two properties but must come out once, since a diamond stands for a time and
  // not for a property.
  clip.keyframes = {key(30), key(10), key(30, ProjectSnapshot::KeyProperty::y), key(20)};
  EXPECT_EQ(keyTimes(clip), (std::vector<std::int64_t>{10, 20, 30}));
}

TEST(TimelineRuler, TickStepTable) {
  struct Case {
    double zoom;
    std::int64_t step;
  };
  // Steps are in flicks: 0.2 s at zoom 120 makes 24 points between ticks, 1/12 s at 300 makes 25,
  // and 5 s at 4 makes 20. Zooms 700 and 2400 share 1/30 s, so there the ticks only spread out,
  // from about 23 to 80 points.
  for (const Case& c : std::vector<Case>{{120, 141'120'000},
                                         {4, 3'528'000'000},
                                         {2400, 23'520'000},
                                         {300, 58'800'000},
                                         {700, 23'520'000},
                                         {0.2, 42'336'000'000}}) {
    EXPECT_EQ(tickStep(c.zoom), c.step) << "zoom " << c.zoom;
  }
}

TEST(TimelineRuler, TicksStartAtOrBeforeTheEdgeAndNeverBeforeZero) {
  TimelineGeometry g;
  // Ticks are 24 points apart here, so 0 to 120 fit in a width of 130 and the next, at 144,
  // doesn't. The fifth after zero falls on a whole second and is major.
  std::vector<RulerTick> ticks = rulerTicks(g, 130);
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_EQ(ticks[0], (RulerTick{0, 0, true}));
  EXPECT_EQ(ticks[5], (RulerTick{seconds(1), 120, true}));
  EXPECT_FALSE(ticks[1].major);
  EXPECT_EQ(Timecode::ruler(ticks[0].time), "0:00");
  EXPECT_EQ(Timecode::ruler(ticks[5].time), "0:01");

  // The first tick is the multiple of 0.2 s at or before the edge: 1.2 s, at (1.2 - 1.3) × 120 =
  // -12.
  g.scroll = seconds(1.3);
  ticks = rulerTicks(g, 100);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[0].time, seconds(1.2));
  EXPECT_DOUBLE_EQ(ticks[0].x, -12);

  // Scrolled to before zero, the ticks start at time 0, half a second or 60 points in, not at -0.6
  // s.
  g.scroll = -seconds(0.5);
  ticks = rulerTicks(g, 100);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[0].time, 0);
  EXPECT_DOUBLE_EQ(ticks[0].x, 60);

  g.zoom = 0;
  EXPECT_TRUE(rulerTicks(g, 100).empty());
}

TEST(TimelineRuler, LabelTable) {
  struct Case {
    std::int64_t time;
    const char* label;
  };
  // Whole seconds read as minutes and seconds. A fraction switches to plain seconds with two
  // decimals, without minutes, so 61.25 stays 61.25. 117,600,000 flicks is 1/6 s and rounds to
  // 0.17; 352,800 is 0.0005 s, which rounds to no fraction and reads as 0:00.
  for (const Case& c : std::vector<Case>{{0, "0:00"},
                                         {seconds(65), "1:05"},
                                         {seconds(600), "10:00"},
                                         {seconds(0.5), "0.50"},
                                         {117'600'000, "0.17"},
                                         {seconds(61.25), "61.25"},
                                         {352'800, "0:00"}}) {
    EXPECT_EQ(Timecode::ruler(c.time), c.label) << c.time;
  }
}

}  // namespace
}  // namespace zoetra
