// Tests of the document's clip, viewport, selection and track commands on a real project: what
// they hand to apply, what the project holds afterwards, and the state they publish.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "App/Model/Panels/DocumentPanels.h"
#include "EditTestKit.h"
#include "TimelineSecond.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::EditDocument;
using testing::nextTurn;
using testing::TrackRow;
using json = nlohmann::json;

using testing::kSecond;

// c1 0-2 s and c2 2-5 s on t1, c3 1-3 s on t2, t3 empty.
const std::vector<TrackRow> kThreeTracks = {
    {"t1", {{"c1", 0, 2}, {"c2", 2, 3}}}, {"t2", {{"c3", 1, 2}}}, {"t3", {}}};

// Follows setClip from the operation it builds, through the key that lets repeats merge, to the
// undo steps that result.
TEST(ClipPrimitives, SetClipSendsOneOperationAndMergesRepeatsWithinASecond) {
  EditDocument f(kThreeTracks);
  // The id among the fields is a trap: the clip named by the first argument must win, so the
  // operation below carries c1 and not zz.
  f.model->setClip("c1", {{"opacity_pct", 50}, {"blend", "normal"}, {"id", "zz"}}, "Opacity");
  ASSERT_EQ(f.kit.applied.size(), 1u);
  EXPECT_EQ(f.kit.applied[0].op,
            json({{"op", "clip.set"}, {"id", "c1"}, {"opacity_pct", 50}, {"blend", "normal"}}));
  // The key is the clip id and the changed field names in sorted order, without the id field. Two
  // edits merge if they touch the same fields of the same clip.
  EXPECT_EQ(f.kit.applied[0].coalesce, QStringLiteral("clip:c1:blend,opacity_pct"));
  EXPECT_EQ(f.saved()["tracks"][0]["clips"][0]["opacity_pct"], 50);
  // Ends the turn. Edits made in one turn share an undo step anyway, so without this the test
  // would not show merging by key.
  nextTurn();

  // 0.9 s after the first edit is still inside the window, so 50 and 40 share a step. The next
  // edit comes a full 1.0 s later, which is already too late, and starts a second step.
  f.kit.advance(0.9);
  f.model->setClip("c1", {{"opacity_pct", 40}, {"blend", "normal"}}, "Opacity");
  nextTurn();
  EXPECT_EQ(f.undo().count(), 1);
  f.kit.advance(1.0);
  f.model->setClip("c1", {{"opacity_pct", 30}, {"blend", "normal"}}, "Opacity");
  nextTurn();
  EXPECT_EQ(f.undo().count(), 2);
  f.undo().undo();
  f.undo().undo();
  // Two undos take back all three edits: the first removes 30, the second removes 40 and 50
  // together.
  EXPECT_EQ(f.saved()["tracks"][0]["clips"][0]["opacity_pct"], 100);
}

// setClip and setTrack do not look the id up themselves. They send the operation, the engine
// refuses it, and the refusal leaves a banner but no undo step.
TEST(ClipPrimitives, UnknownIdsReachTheEngineAndItsRefusalBecomesTheBanner) {
  EditDocument f(kThreeTracks);
  const json before = f.saved();
  f.model->setClip("nope", {{"opacity_pct", 10}}, "Opacity");
  f.model->setTrack("nope", {{"hidden", true}}, "Hide Track");
  // The kit records operations as they are handed to apply, so refused ones count too.
  EXPECT_EQ(f.kit.applied.size(), 2u);
  EXPECT_TRUE(f.model->panelState().banner().has_value());
  EXPECT_EQ(f.saved(), before);
  EXPECT_EQ(f.undo().count(), 0);

  // An op among the fields must not replace the real one, or a change of settings could remove the
  // track.
  f.model->setTrack("t2", {{"hidden", true}, {"op", "track.remove"}}, "Hide Track");
  EXPECT_EQ(f.kit.applied.back().op, json({{"op", "track.set"}, {"id", "t2"}, {"hidden", true}}));
  // Unlike the setClip edit above, this one has no key, so quick repeats of it would not merge by
  // key.
  EXPECT_EQ(f.kit.applied.back().coalesce, std::nullopt);
  EXPECT_EQ(f.saved()["tracks"][1]["hidden"], true);
}

// The lookups read the current snapshot, so an applied edit changes their answers without further
// calls.
TEST(ClipPrimitives, LookupsFollowTheSnapshot) {
  EditDocument f(kThreeTracks);
  std::vector<QString> ids;
  for (const ProjectSnapshot::Clip& clip : f.model->allClips()) ids.push_back(clip.id);
  EXPECT_EQ(ids, (std::vector<QString>{"c1", "c2", "c3"}));
  // The argument is a clip id; the result is the track that holds the clip.
  EXPECT_EQ(f.model->track("c3")->id, "t2");
  EXPECT_FALSE(f.model->track("c9").has_value());
  // c3 lies on the second track and counts as an overlay, while c1 on the bottom track does not.
  EXPECT_TRUE(f.model->isOverlayClip("c3"));
  EXPECT_FALSE(f.model->isOverlayClip("c1"));

  f.model->setSelectedClipID(QStringLiteral("c3"));
  EXPECT_EQ(f.model->selectedClip()->id, "c3");
  // The deleted clip was the selected one, so selectedClip must come back empty instead of
  // describing a clip that is gone.
  f.model->apply({{"op", "clip.delete"}, {"id", "c3"}}, QStringLiteral("Delete"));
  EXPECT_FALSE(f.model->selectedClip().has_value());

  const QString a = DocumentWindowModel::newID(u"c"), b = DocumentWindowModel::newID(u"c");
  EXPECT_NE(a, b);
  // The given prefix followed by eight lowercase hex digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^c[0-9a-f]{8}$")).match(a).hasMatch()) << a.toStdString();

  // A model without a project answers with an empty list.
  testing::DocumentKit kit;
  EXPECT_TRUE(kit.model()->allClips().empty());
}

// 30 s on one track; the timeline 1000 points wide at 100 points per second shows 10 s.
struct ViewportFixture : EditDocument {
  // Width and zoom together fix the visible span: 1000 points at 100 per second are 10 s. The
  // scroll is reset last because a change of zoom can move it.
  explicit ViewportFixture(double seconds = 30) : EditDocument({{"t1", {{"c1", 0, seconds}}}}) {
    model->panelState().setTimelineWidth(1000);
    model->setTimelineZoom(100);
    model->scrollTimeline(0);
  }
};

// The point of time under the anchor stays at the same distance from the left edge. In the first
// row 5 s lies 500 points in; at 200 points per second that is 2.5 s, so the view starts at 5 -
// 2.5 = 2.5 s.
TEST(TimelineViewport, ZoomKeepsTheAnchorInPlace) {
  struct Row {
    const char* name;
    std::int64_t playhead, scroll;
    // Without an explicit anchor the playhead is used if it is in view, otherwise the middle of
    // the view. In the second row the playhead at 25 s is outside 0-10 s, so 5 s is held.
    std::optional<std::int64_t> around;
    double zoom;
    std::int64_t scrollAfter;
  };
  for (const Row& row : std::vector<Row>{
           {"playhead in view", 5 * kSecond, 0, std::nullopt, 200, Flicks::from(2.5)},
           {"playhead out of view keeps the middle", 25 * kSecond, 0, std::nullopt, 200, Flicks::from(2.5)},
           {"explicit anchor", 0, 0, 10 * kSecond, 50, 0},
           {"clamped to the range", 0, 10 * kSecond, std::nullopt, 1, 0},
       }) {
    ViewportFixture f;
    f.model->setPlayhead(row.playhead);
    // Set after the playhead, so the zoom starts from exactly this scroll.
    f.model->scrollTimeline(row.scroll);
    f.model->setTimelineZoom(row.zoom, row.around);
    // In the third row, 10 s lies 1000 points in, which is 20 s at 50 points per second; 10 - 20
    // is negative, so the scroll stops at 0.
    EXPECT_EQ(f.model->timelineScroll(), row.scrollAfter) << row.name;
    EXPECT_EQ(f.model->timelineZoom(), std::clamp(row.zoom, 4.0, 2400.0)) << row.name;
  }
}

TEST(TimelineViewport, ScrollLimitsFitAndWritesOnlyChanges) {
  // One second is 705,600,000 units, so the limits are 20.5 s, 0.5 s and 0. For 30 s that is 30 -
  // 10 + 0.5: the 10 s view may run half a second past the end. 9.6 s is shorter than the view and
  // does not scroll, although the same sum would leave 0.1 s.
  for (const auto& [seconds, limit] :
       std::vector<std::pair<double, std::int64_t>>{{30, 14'464'800'000}, {10, 352'800'000}, {9.6, 0}}) {
    ViewportFixture f(seconds);
    EXPECT_EQ(f.model->timelineScrollLimit(), limit) << seconds;
    f.model->scrollTimeline(100 * kSecond);
    EXPECT_EQ(f.model->timelineScroll(), limit) << seconds;
  }
  ViewportFixture f(10);
  // Counts signals from here on; the fixture has already set its own zoom and scroll.
  int writes = 0;
  QObject::connect(&f.model->viewport(), &TimelineViewport::zoomChanged, [&] { ++writes; });
  QObject::connect(&f.model->viewport(), &TimelineViewport::scrollChanged, [&] { ++writes; });
  f.model->scrollTimeline(-5);
  f.model->setTimelineZoom(100);
  // -5 is clamped to the 0 already there, and the zoom is already 100, so neither call emits
  // anything.
  EXPECT_EQ(writes, 0);
  f.model->scrollTimeline(kSecond / 4);
  f.model->zoomToFit(1000);
  // Ten seconds at 95 points each take 950 of the 1000 points, which leaves a margin.
  EXPECT_EQ(f.model->timelineZoom(), 95);
  EXPECT_EQ(f.model->timelineScroll(), 0);
  // One for the scroll to a quarter second, then two from zoomToFit, which changes the zoom and
  // puts the scroll back to 0.
  EXPECT_EQ(writes, 3);
  // The argument is a factor, not a new zoom: 95 times 2.
  f.model->zoomTimeline(2);
  EXPECT_EQ(f.model->timelineZoom(), 190);
}

// The view shows 0-10 s. Playback past 9.5 s turns the page and puts the playhead half a second
// from the left edge, 9.6 - 0.5 = 9.1. A seek to 9.6 s centres it instead, 9.6 - 5 = 4.6. Exactly
// 9.5 s does not turn the page.
TEST(TimelineViewport, SeekAndPlaybackRevealThePlayhead) {
  struct Row {
    double at;
    bool playing;
    std::int64_t scroll;
  };
  for (const Row& row :
       std::vector<Row>{{9.6, true, Flicks::from(9.1)}, {9.6, false, Flicks::from(4.6)}, {9.5, true, 0}}) {
    ViewportFixture f;
    if (row.playing) {
      f.model->transport().play();
      f.kit.preview->onPlaybackTime(Flicks::from(row.at));  // the preview's clock ticking
    } else {
      f.model->transport().seek(Flicks::from(row.at));
    }
    EXPECT_EQ(f.model->timelineScroll(), row.scroll) << row.at << " playing " << row.playing;
  }
}

// Both scroll calls are held to the range from 0 to 56, the furthest that three lanes scroll at
// this height.
TEST(TimelineViewport, LanesAndSnapTargets) {
  EditDocument f(kThreeTracks);
  f.model->setTimelineLanesHeight(100);
  f.model->scrollLanes(-10);
  EXPECT_EQ(f.model->laneScroll(), 0);
  f.model->scrollLanes(500);
  EXPECT_EQ(f.model->laneScroll(), 56);
  f.model->setLaneScroll(80);
  // clampedLaneScroll keeps to the limit even after setLaneScroll was given 80.
  EXPECT_EQ(f.model->clampedLaneScroll(), 56);

  f.model->setPlayhead(kSecond / 2);
  // The order is zero, the playhead, 0 and 5 s for the ends of the project, then start and end of
  // c1 and of c3. The clip passed in is left out, so that a dragged clip does not snap to itself;
  // duplicates stay in the list.
  EXPECT_EQ(
      f.model->snapTargets(QStringLiteral("c2")),
      (std::vector<std::int64_t>{0, kSecond / 2, 0, 5 * kSecond, 0, 2 * kSecond, kSecond, 3 * kSecond}));
  // Both targets are exactly 100 away. A distance equal to the tolerance still snaps, and a tie
  // goes to the first target, here 900.
  EXPECT_EQ(DocumentWindowModel::snap(1000, {900, 1100}, 100), 900);
  testing::DocumentKit kit;
  // Without a project the four general targets remain, all of them 0.
  EXPECT_EQ(kit.model()->snapTargets(std::nullopt), (std::vector<std::int64_t>{0, 0, 0, 0}));
}

// Selecting a clip moves the inspector to the clip tab from settings, frames or overlays. Effects
// and animate stay, overlays stays for the overlay clip c3, and clearing the selection leaves the
// tab alone.
TEST(Selection, PlainSelectionAndTheInspectorTab) {
  struct Row {
    std::optional<QString> clip;
    InspectorTab before, after;
  };
  for (const Row& row : std::vector<Row>{{std::nullopt, InspectorTab::settings, InspectorTab::settings},
                                         {"c1", InspectorTab::settings, InspectorTab::clip},
                                         {"c1", InspectorTab::frames, InspectorTab::clip},
                                         {"c1", InspectorTab::overlays, InspectorTab::clip},
                                         {"c3", InspectorTab::overlays, InspectorTab::overlays},
                                         {"c1", InspectorTab::effects, InspectorTab::effects},
                                         {"c1", InspectorTab::animate, InspectorTab::animate}}) {
    EditDocument f(kThreeTracks);
    // Starts with two other clips selected, so selectClip has to replace the selection, not add to
    // it. The tab is set afterwards because selecting can change it.
    f.model->selectClips({"c2", "c3"}, false);
    f.model->panelState().setInspector(row.before);
    f.model->selectClip(row.clip);
    EXPECT_EQ(f.model->selectedClipID(), row.clip);
    EXPECT_EQ(f.model->selectedClipIDs(), row.clip ? QSet<QString>{*row.clip} : QSet<QString>{});
    EXPECT_EQ(f.model->panelState().inspector(), row.after) << rawValue(row.before).toStdString();
    EXPECT_FALSE(f.model->extendingSelection());
  }
}

// Checks both halves of the selection after each command: the set of selected clips and the one
// focused clip, which moves to a remaining clip when it is toggled off.
TEST(Selection, ExtendingCommands) {
  using Ids = QSet<QString>;
  struct Row {
    const char* name;
    std::function<void(DocumentWindowModel&)> run;
    std::optional<QString> focused;
    Ids selected;
  };
  // Each starts with c1 and c2 selected, c2 focused, on the settings tab.
  const std::vector<Row> rows = {
      {"toggle off the focused clip", [](auto& m) { m.toggleClipSelection("c2"); }, "c1", {"c1"}},
      {"toggle on", [](auto& m) { m.toggleClipSelection("c3"); }, "c3", {"c1", "c2", "c3"}},
      {"toggle off the last two",
       [](auto& m) {
         // Removing c2 passes the focus to c1, so the second call removes the focused clip again
         // and nothing is left to focus.
         m.toggleClipSelection("c2");
         m.toggleClipSelection("c1");
       },
       std::nullopt,
       {}},
      {"focus keeps the rest", [](auto& m) { m.focusClip("c3"); }, "c3", {"c1", "c2", "c3"}},
      {"replace focuses the smallest",
       [](auto& m) {
         // The ids are given out of order, and c5 and c9 are not in the project. The set is taken
         // as given and the focus goes to the smallest id, c3.
         m.selectClips({"c9", "c3", "c5"}, false);
       },
       "c3",
       {"c9", "c3", "c5"}},
      {"adding keeps the focus", [](auto& m) { m.selectClips({"c3"}, true); }, "c2", {"c1", "c2", "c3"}},
      {"replace with nothing", [](auto& m) { m.selectClips({}, false); }, std::nullopt, {}},
      {"select all", [](auto& m) { m.selectAllClips(); }, "c2", {"c1", "c2", "c3"}},
  };
  for (const Row& row : rows) {
    EditDocument f(kThreeTracks);
    f.model->selectClips({"c1", "c2"}, false);
    // selectClips has focused c1, the smallest id, so the focus is moved to c2 to tell keeping it
    // from choosing it anew.
    f.model->focusClip("c2");
    f.model->panelState().setInspector(InspectorTab::settings);
    row.run(*f.model);
    EXPECT_EQ(f.model->selectedClipID(), row.focused) << row.name;
    EXPECT_EQ(f.model->selectedClipIDs(), row.selected) << row.name;
    EXPECT_FALSE(f.model->extendingSelection()) << row.name;
  }
  EditDocument f(kThreeTracks);
  f.model->panelState().setInspector(InspectorTab::frames);
  // Toggling a clip on switches the inspector as selectClip does, while focusClip below leaves the
  // tab where it is.
  f.model->toggleClipSelection("c1");
  EXPECT_EQ(f.model->panelState().inspector(), InspectorTab::clip);
  f.model->panelState().setInspector(InspectorTab::frames);
  f.model->focusClip("c2");
  EXPECT_EQ(f.model->panelState().inspector(), InspectorTab::frames);
}

// Edit points are the sorted starts and ends of the clips without duplicates: c1 ends and c2
// starts at 2 s, which gives one point.
TEST(Selection, EditPointsAndJumpingBetweenThem) {
  EditDocument f({{"t1", {{"c1", 0, 2}, {"c2", 2, 3}}}});
  EXPECT_EQ(f.model->editPoints(), (std::vector<std::int64_t>{0, 2 * kSecond, 5 * kSecond}));
  f.model->transport().seek(2 * kSecond);
  f.model->goToEditPoint(true);
  EXPECT_EQ(f.model->transport().playhead(),
            5 * kSecond - 1);  // the seek keeps the playhead inside the project
  f.model->setPlayhead(2 * kSecond);
  f.model->goToEditPoint(false);
  EXPECT_EQ(f.model->transport().playhead(), 0);
  // Already at the first point, so going back again stays there.
  f.model->goToEditPoint(false);
  EXPECT_EQ(f.model->transport().playhead(), 0);

  EditDocument empty(std::vector<TrackRow>{{"t1", {}}});
  // With no clips the start of the project is still an edit point.
  EXPECT_EQ(empty.model->editPoints(), std::vector<std::int64_t>{0});
}

// Adding and removing go to the engine, while a move that would change nothing is dropped before
// it gets there.
TEST(Tracks, AddRemoveAndMove) {
  EditDocument f(kThreeTracks);
  f.model->addTrack();
  ASSERT_EQ(f.kit.applied.size(), 1u);
  const json added = f.kit.applied[0].op;
  EXPECT_EQ(added["op"], "track.add");
  // The name counts on from the three tracks already there.
  EXPECT_EQ(added["name"], "Track 4");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^t[0-9a-f]{8}$"))
                  .match(QString::fromStdString(added["id"].get<std::string>()))
                  .hasMatch());
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Add Track"));
  EXPECT_EQ(f.saved()["tracks"].size(), 4u);

  // The id was made up by addTrack, so it is taken from the recorded operation.
  f.model->removeTrack(QString::fromStdString(added["id"].get<std::string>()));
  EXPECT_EQ(f.kit.applied.back().actionName, QStringLiteral("Remove Track"));
  EXPECT_EQ(f.saved()["tracks"].size(), 3u);

  f.kit.applied.clear();
  f.model->moveTrack("t3", true);               // the top track up
  f.model->moveTrack("t1", false);              // the bottom track down
  f.model->moveTrack("t3", TrackMove::top);     // already on top
  f.model->moveTrack("t1", TrackMove::bottom);  // already at the bottom
  f.model->moveTrack("t9", TrackMove::top);     // no such track
  // None of the five moves was sent. The unknown t9 is dropped as well, whereas setTrack passes an
  // unknown id on to the engine.
  EXPECT_TRUE(f.kit.applied.empty());

  f.model->moveTrack("t2", TrackMove::top);
  ASSERT_EQ(f.kit.applied.size(), 1u);
  // The index counts from the bottom track at 0, so the top of three tracks is 2.
  EXPECT_EQ(f.kit.applied[0].op, json({{"op", "track.move"}, {"id", "t2"}, {"index", 2}}));
  EXPECT_EQ(f.kit.applied[0].actionName, QStringLiteral("Move Track"));
  EXPECT_EQ(f.saved()["tracks"][2]["id"], "t2");
  f.model->moveTrack("t2", TrackMove::bottom);
  EXPECT_EQ(f.saved()["tracks"][0]["id"], "t2");
}

}  // namespace
}  // namespace zoetra
