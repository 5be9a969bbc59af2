// Transition operations through zt_project_apply: every refusal, the duration limit, set and remove.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "clip_fixture.h"

namespace zt::project::testing {
namespace {

// Cuts with known spare media, one per track:
// t1 Main: L and R, forward video at 100 %, each with 0.25 s of media beyond the cut.
// t2 Pics: images of 2 s and 3 s.  t3 Caps: a caption before a video with 0.1 s before its start.
// t4 Edge: a video played to the end of its media before an image.  t5 Gap: one flick apart.
// t6 Held (locked) with transition xh.  t7 Busy: images of 1 s with transition x1, stored at 2 s.
constexpr std::string_view kCutsDoc = R"({"schema_version":10,
 "assets":[{"id":"v","kind":"video","width":64,"height":64,"duration":882000000},
           {"id":"long","kind":"video","width":64,"height":64,"duration":70560000000},
           {"id":"img","kind":"image","width":64,"height":64}],
 "tracks":[
  {"id":"t1","name":"Main","clips":[{"id":"L","asset":"v","source_out":705600000},
   {"id":"R","asset":"v","start":705600000,"source_in":176400000,"source_out":882000000}]},
  {"id":"t2","name":"Pics","clips":[{"id":"p1","asset":"img","source_out":1411200000},
   {"id":"p2","asset":"img","start":1411200000,"source_out":2116800000}]},
  {"id":"t3","name":"Caps","clips":[{"id":"cap","text":{"string":"Hi"},"source_out":705600000},
   {"id":"vid","asset":"long","start":705600000,"source_in":70560000,"source_out":1411200000}]},
  {"id":"t4","name":"Edge","clips":[{"id":"e1","asset":"v","source_in":176400000,"source_out":882000000},
   {"id":"e2","asset":"img","start":705600000,"source_out":705600000}]},
  {"id":"t5","name":"Gap","clips":[{"id":"g1","asset":"img","source_out":705600000},
   {"id":"g2","asset":"img","start":705600001,"source_out":705600000}]},
  {"id":"t6","name":"Held","locked":true,"clips":[{"id":"h1","asset":"img","source_out":705600000},
   {"id":"h2","asset":"img","start":705600000,"source_out":705600000}]},
  {"id":"t7","name":"Busy","clips":[{"id":"b1","asset":"img","source_out":705600000},
   {"id":"b2","asset":"img","start":705600000,"source_out":705600000}]}],
 "transitions":[{"id":"xh","track":"t6","left":"h1","right":"h2","duration":1000},
                {"id":"x1","track":"t7","left":"b1","right":"b2","duration":1411200000}]})";

std::string add(const std::string& track, const std::string& left, const std::string& right,
                const std::string& rest) {
  return R"({"op":"transition.add","transition":{"id":"y","track":")" + track + R"(","left":")" + left +
         R"(","right":")" + right + "\"," + rest + "}}";
}

const Transition& transitionById(const Model& m, std::string_view id) {
  for (const Transition& t : m.transitions)
    if (t.id.view() == id) return t;
  ADD_FAILURE() << "no transition " << id;
  static const Transition kNone;
  return kNone;
}

TEST(TransitionOps, EveryRefusal) {
  const std::string malformed = "transition is malformed";
  const std::string noCut = "A transition needs two clips that meet at a cut";
  const std::string noDuration = "A transition needs a duration";
  const std::string noSpare =
      "There is no spare media beyond this cut for a transition; trim the clips first";
  struct Case {
    std::string edit;
    std::string path;
    std::string message;
  } cases[] = {
      {R"({"op":"transition.add"})", "transition", "transition.add needs \"transition\""},
      {add("t1", "L", "R", R"("duration":1,"extra":1)"), "transition", malformed},
      {add("t1", "L", "R", R"("kind":"crossfade")"), "transition", malformed},
      {add("t1", "L", "R", R"("duration":1,"kind":11)"), "transition", malformed},
      {add("t1", "L", "R", R"("duration":1,"kind":1.0)"), "transition", malformed},
      {add("t1", "L", "R", R"("duration":1.5)"), "transition", malformed},
      {R"({"op":"transition.add","transition":[]})", "transition", malformed},
      {R"({"op":"transition.add","transition":{"id":"x1","track":"t9","left":"L","right":"R","duration":1}})",
       "transition.id", "A transition with id x1 already exists"},
      // Same left and right as x1, whatever the track.
      {add("t1", "b1", "b2", R"("duration":1)"), "transition", "That cut already has a transition"},
      {add("t9", "L", "R", R"("duration":1)"), "transition.track", "No track t9"},
      {add("t6", "h2", "h1", R"("duration":1)"), "track", "Held is locked"},
      {add("t5", "g1", "g2", R"("duration":1)"), "transition", noCut},
      {add("t1", "R", "L", R"("duration":1)"), "transition", noCut},
      {add("t2", "L", "R", R"("duration":1)"), "transition", noCut},
      {add("t1", "L", "R", R"("duration":0)"), "transition.duration", noDuration},
      {add("t4", "e1", "e2", R"("duration":-5)"), "transition.duration", noDuration},
      {add("t4", "e1", "e2", R"("duration":1)"), "transition.duration", noSpare},
      // A clip whose asset is gone offers no spare media (only a batch gets there).
      {R"({"op":"batch","ops":[{"op":"clip.set","id":"p2","asset":"gone"},)" +
           add("t2", "p1", "p2", R"("duration":1)") + "]}",
       "transition.duration", noSpare},
      {R"({"op":"transition.set","duration":1})", "id", "The edit needs \"id\""},
      {R"({"op":"transition.set","id":1})", "id", "\"id\" must be a string"},
      {R"({"op":"transition.set","id":"X1"})", "id", "No transition X1"},
      {R"({"op":"transition.set","id":"x1","duration":1.5})", "transition",
       "transition.duration has the wrong type"},
      {R"({"op":"transition.set","id":"x1","kind":"Zoom","duration":null})", "transition",
       "transition.kind has the wrong type"},
      {R"({"op":"transition.set","id":"x1","left":null,"kind":"Zoom"})", "transition",
       "transition.left has the wrong type"},
      {R"({"op":"transition.set","id":"x1","track":"t9"})", "transition.track", "No track t9"},
      {R"({"op":"transition.set","id":"xh"})", "track", "Held is locked"},
      {R"({"op":"transition.set","id":"x1","left":"b2"})", "transition", noCut},
      {R"({"op":"transition.set","id":"x1","duration":0})", "transition.duration", noDuration},
      {R"({"op":"transition.set","id":"x1","track":"t4","left":"e1","right":"e2"})", "transition.duration",
       noSpare},
      {R"({"op":"transition.remove"})", "id", "The edit needs \"id\""},
      {R"({"op":"transition.remove","id":null})", "id", "\"id\" must be a string"},
      {R"({"op":"transition.remove","id":"y"})", "id", "No transition y"},
  };
  EditProject p(kCutsDoc);
  for (const Case& c : cases) expectRefused(p, c.edit, c.path, c.message);
}

// transition.add stores the duration asked for, or the cut's limit when that is shorter: twice
// the smaller spare media, and no longer than either clip.
TEST(TransitionOps, AddClampsToTheCutsLimit) {
  struct Case {
    std::string edit;
    Time stored;
  } cases[] = {
      {add("t1", "L", "R", R"("duration":705600000)"), S / 2},
      {add("t1", "L", "R", R"("duration":211680000)"), 211680000},
      {add("t1", "L", "R", R"("duration":352800001)"), S / 2},
      {add("t2", "p1", "p2", R"("duration":7056000000)"), 2 * S},
      // A caption has unlimited spare media: only the video's 0.1 s (doubled) limits.
      {add("t3", "cap", "vid", R"("duration":7056000000)"), 141120000},
      // Played in reverse, the clip before the cut offers its source_in instead of the media end.
      {R"({"op":"batch","ops":[{"op":"clip.set","id":"e1","reverse":true},)" +
           add("t4", "e1", "e2", R"("duration":7056000000)") + "]}",
       S / 2},
      {add("t1", "L", "R", R"("duration":"2000000000")"), S / 2},
  };
  for (const Case& c : cases) {
    EditProject p(kCutsDoc);
    expectApplied(p, c.edit);
    ASSERT_EQ(p.model().transitions.size, 3u) << c.edit;
    EXPECT_EQ(p.model().transitions[2].id.view(), "y");
    EXPECT_EQ(p.model().transitions[2].duration, c.stored) << c.edit;
  }
}

TEST(TransitionOps, AddReadsKindAndColour) {
  struct Case {
    std::string members;
    TransitionKind kind;
    std::string color;
  } cases[] = {
      {R"("duration":1)", TransitionKind::Crossfade, "#000000FF"},
      {R"("duration":1,"kind":"zoom")", TransitionKind::Zoom, "#000000FF"},
      {R"("duration":1,"kind":10)", TransitionKind::Zoom, "#000000FF"},
      {R"("duration":1,"kind":"10")", TransitionKind::Zoom, "#000000FF"},
      {R"("duration":"1","kind":"dip","color":"#FF000080")", TransitionKind::Dip, "#FF000080"},
  };
  for (const Case& c : cases) {
    EditProject p(kCutsDoc);
    expectApplied(p, add("t1", "L", "R", c.members));
    const Transition& y = transitionById(p.model(), "y");
    EXPECT_EQ(y.kind, c.kind) << c.members;
    EXPECT_EQ(y.color.view(), c.color) << c.members;
    EXPECT_EQ(y.duration, 1);
  }
  // Validation, not the operation, judges the dip colour.
  EditProject p(kCutsDoc);
  expectRefused(p, add("t1", "L", "R", R"("duration":1,"color":"red")"), "transition.color",
                "The dip colour must be #RRGGBBAA");
}

TEST(TransitionOps, SetChecksAndLimitsAgain) {
  struct Case {
    std::string edit;
    std::function<bool(const Transition&)> check;
  } cases[] = {
      // x1 was loaded at 2 s between 1-second images; an edit naming only it limits it to 1 s.
      {R"({"op":"transition.set","id":"x1"})", [](const Transition& t) { return t.duration == S; }},
      {R"({"op":"transition.set","id":"x1","duration":"2000000000"})",
       [](const Transition& t) { return t.duration == S; }},
      {R"({"op":"transition.set","id":"x1","duration":1000,"id2":5})",
       [](const Transition& t) { return t.duration == 1000; }},
      {R"({"op":"transition.set","id":"x1","kind":"wipe_up","color":"#00FF00FF"})",
       [](const Transition& t) { return t.kind == TransitionKind::WipeUp && t.color.view() == "#00FF00FF"; }},
      // Moved to another cut, under its own id, and limited there.
      {R"({"op":"transition.set","id":"x1","track":"t1","left":"L","right":"R"})",
       [](const Transition& t) {
         return t.id.view() == "x1" && t.track.view() == "t1" && t.duration == S / 2;
       }},
  };
  for (const Case& c : cases) {
    EditProject p(kCutsDoc);
    expectApplied(p, c.edit);
    ASSERT_EQ(p.model().transitions.size, 2u);
    EXPECT_EQ(p.model().transitions[1].id.view(), "x1") << c.edit;
    EXPECT_TRUE(c.check(p.model().transitions[1])) << c.edit << "\n" << p.save();
  }
  // Setting onto a cut that already has a transition is not refused.
  EditProject p(kCutsDoc);
  expectApplied(p, R"({"op":"batch","ops":[)" + add("t1", "L", "R", R"("duration":1)") +
                       R"(,{"op":"transition.set","id":"x1","track":"t1","left":"L","right":"R"}]})");
  EXPECT_EQ(p.model().transitions.size, 3u);
}

// Trimming keeps a transition whose clips still meet at its old duration; only the next add or
// set applies the new, smaller limit.
TEST(TransitionOps, TrimmedClipsKeepTheDurationUntilTheNextSet) {
  EditProject p(kCutsDoc);
  expectApplied(p, add("t1", "L", "R", R"("duration":352800000)"));
  expectApplied(p, R"({"op":"clip.set","id":"R","source_in":70560000})");
  EXPECT_EQ(transitionById(p.model(), "y").duration, S / 2);
  expectApplied(p, R"({"op":"transition.set","id":"y"})");
  EXPECT_EQ(transitionById(p.model(), "y").duration, 141120000);
}

TEST(TransitionOps, RemoveKeepsTheOthersInOrderAndIgnoresLocks) {
  EditProject p(kCutsDoc);
  expectApplied(p, add("t1", "L", "R", R"("duration":1)"));
  expectApplied(p, R"({"op":"transition.remove","id":"xh","duration":"x"})");
  ASSERT_EQ(p.model().transitions.size, 2u);
  EXPECT_EQ(p.model().transitions[0].id.view(), "x1");
  EXPECT_EQ(p.model().transitions[1].id.view(), "y");
  // Removing the track of a transition drops it after the edit, without a word.
  expectApplied(p, R"({"op":"track.remove","id":"t7"})");
  ASSERT_EQ(p.model().transitions.size, 1u);
  EXPECT_EQ(p.model().transitions[0].id.view(), "y");
}

}  // namespace
}  // namespace zt::project::testing
