// Clip operations through zt_project_apply: refusals, set, move, duplicate, deletions and pruning.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clip_fixture.h"

namespace zt::project::testing {
namespace {

// Either the edit is refused with path and message, or it applies and check holds afterwards.
struct ClipCase {
  std::string edit;
  std::string path;
  std::string message;
  std::function<bool(const Model&)> check;
};

void run(const ClipCase& c) {
  EditProject p(kClipDoc);
  if (!c.path.empty()) {
    expectRefused(p, c.edit, c.path, c.message);
    return;
  }
  expectApplied(p, c.edit);
  EXPECT_TRUE(c.check(p.model())) << c.edit << "\n" << p.save();
}

TEST(ClipOps, RefusalsInStepOrder) {
  const std::string needsId = "The edit needs \"id\"";
  const std::string idString = "\"id\" must be a string";
  const ClipCase cases[] = {
      {R"({"op":"clip.add","clip":{"id":"n","source_out":5}})", "track", "The edit needs \"track\"", {}},
      {R"({"op":"clip.add","track":5,"clip":{"id":"n","source_out":5}})",
       "track",
       "\"track\" must be a string",
       {}},
      {R"({"op":"clip.add","track":"T1","clip":{"id":"n","source_out":5}})", "track", "No track T1", {}},
      {R"({"op":"clip.add","track":"t2","clip":{"id":"n","source_out":5}})", "track", "Locked is locked", {}},
      // A locked track without a name is named by its id; the lock is tested before the record.
      {R"({"op":"clip.add","track":"t3"})", "track", "t3 is locked", {}},
      {R"({"op":"clip.add","track":"t1"})", "clip", "clip.add needs \"clip\"", {}},
      {R"({"op":"clip.add","track":"t1","clip":{"id":"n","source_out":5,"opacity":5}})",
       "clip",
       "clip is malformed",
       {}},
      {R"({"op":"clip.add","track":"t1","clip":{"id":"n"}})", "clip", "clip is malformed", {}},
      {R"({"op":"clip.add","track":"t1","clip":null})", "clip", "clip is malformed", {}},
      // The operation takes a used id; validation then refuses it.
      {R"({"op":"clip.add","track":"t4","clip":{"id":"c1","asset":"img","start":7056000000,"source_out":5}})",
       "tracks.clips",
       "Duplicate clip id c1",
       {}},

      {R"({"op":"clip.set","speed_pct":100})", "id", needsId, {}},
      {R"({"op":"clip.set","id":["c1"]})", "id", idString, {}},
      {R"({"op":"clip.set","id":"C1"})", "id", "No clip C1", {}},
      {R"({"op":"clip.set","id":"k1"})", "track", "Locked is locked", {}},
      {R"({"op":"clip.set","id":"c1","speed_pct":-1})", "clip", "clip.speed_pct has the wrong type", {}},
      {R"({"op":"clip.set","id":"c1","speed_pct":1.5})", "clip", "clip.speed_pct has the wrong type", {}},
      {R"({"op":"clip.set","id":"c1","crop":null})", "clip", "clip.crop has the wrong type", {}},
      {R"({"op":"clip.set","id":"c1","blend":"nope","fit":7})", "clip", "clip.fit has the wrong type", {}},

      {R"({"op":"clip.move","id":"c9","start":"x"})", "id", "No clip c9", {}},
      {R"({"op":"clip.move","id":"k1","track":"t1"})", "track", "Locked is locked", {}},
      {R"({"op":"clip.move","id":"c3","track":"t2"})", "track", "Locked is locked", {}},
      {R"({"op":"clip.move","id":"c3","track":"t9"})", "track", "No track t9", {}},
      {R"({"op":"clip.move","id":"c3","track":null})", "track", "\"track\" must be a string", {}},
      {R"({"op":"clip.move","id":"c3","start":1.5})", "start", "\"start\" must be an integer", {}},
      {R"({"op":"clip.move","id":"c3","start":"soon"})", "start", "\"start\" must be an integer", {}},
      {R"({"op":"clip.move","id":"c3","start":null})", "start", "\"start\" must be an integer", {}},

      {R"({"op":"clip.duplicate","new_id":"n"})", "id", needsId, {}},
      {R"({"op":"clip.duplicate","id":"c3"})", "new_id", "The edit needs \"new_id\"", {}},
      {R"({"op":"clip.duplicate","id":"c3","new_id":7})", "new_id", "\"new_id\" must be a string", {}},
      {R"({"op":"clip.duplicate","id":"c3","new_id":"k1","track":"t9"})",
       "new_id",
       "A clip with id k1 already exists",
       {}},
      {R"({"op":"clip.duplicate","id":"c3","new_id":"n","track":"t9"})", "track", "No track t9", {}},
      {R"({"op":"clip.duplicate","id":"k1","new_id":"n"})", "track", "Locked is locked", {}},
      {R"({"op":"clip.duplicate","id":"c3","new_id":"n","start":"5"})",
       "start",
       "\"start\" must be an integer",
       {}},
      {R"({"op":"clip.duplicate","id":"c3","new_id":"n","start":5.0})",
       "start",
       "\"start\" must be an integer",
       {}},
      // Placed right after its source, where c2 already lies: validation refuses the overlap.
      {R"({"op":"clip.duplicate","id":"c1","new_id":"n"})",
       "tracks.clips",
       "Clips n and c2 overlap on track t1",
       {}},

      {R"({"op":"clip.delete"})", "id", needsId, {}},
      {R"({"op":"clip.delete","id":"k1"})", "track", "Locked is locked", {}},
      {R"({"op":"clip.ripple_delete","id":5})", "id", idString, {}},
      {R"({"op":"clip.ripple_delete","id":"k1"})", "track", "Locked is locked", {}},
      {R"({"op":"clip.ripple_delete","id":"nope"})", "id", "No clip nope", {}},
  };
  for (const ClipCase& c : cases) run(c);
}

// The model as loaded, for edits that must change nothing.
bool unchanged(const Model& m) {
  EditProject fresh(kClipDoc);
  return m == fresh.model();
}

TEST(ClipOps, AddAndSet) {
  const ClipCase cases[] = {
      {R"({"op":"clip.add","track":"t4","clip":{"id":"n","asset":"img","start":7056000000,"source_out":9}})",
       "", "",
       [](const Model& m) {
         const Clip& n = clipById(m, "n");
         return order(m, "t4") == "o1,cap,n" && n.speed_pct == 100 && n.animate && !n.text &&
                n.source_out == 9;
       }},
      {R"({"op":"clip.set","id":"c1","speed_pct":"150","op2":"ignored"})", "", "",
       [](const Model& m) { return clipById(m, "c1").speed_pct == 150; }},
      // A sub-record is replaced whole: absent members take the reader's defaults.
      {R"({"op":"batch","ops":[{"op":"clip.set","id":"c1","crop":{"x":0.2,"w":0.5,"h":0.5}},
                              {"op":"clip.set","id":"c1","crop":{"w":0.5}}]})",
       "", "",
       [](const Model& m) {
         return clipById(m, "c1").crop == Crop{0, 0, 0.5f, 1};
       }},
      {R"({"op":"clip.set","id":"cap","text":null,"asset":"img"})", "", "",
       [](const Model& m) { return !clipById(m, "cap").text && clipById(m, "cap").asset.view() == "img"; }},
      {R"({"op":"clip.set","id":"cap","mask":null,"freeze":null})", "", "",
       [](const Model& m) { return !clipById(m, "cap").mask && !clipById(m, "cap").freeze; }},
      // "id" only names the clip and "track" is not a clip.set key.
      {R"({"op":"clip.set","id":"c1","track":"t4","colour":1})", "", "", unchanged},
  };
  for (const ClipCase& c : cases) run(c);
}

TEST(ClipOps, MoveWithinAndAcrossTracks) {
  const ClipCase cases[] = {
      // Without start or track the clip only goes last; its cut with c1 still holds.
      {R"({"op":"clip.move","id":"c2"})", "", "",
       [](const Model& m) {
         return order(m, "t1") == "c1,c3,c2" && clipById(m, "c2").start == kSecond && m.transitions.size == 1;
       }},
      {R"({"op":"clip.move","id":"c3","start":"2822400000"})", "", "",
       [](const Model& m) { return clipById(m, "c3").start == 4 * kSecond; }},
      {R"({"op":"clip.move","id":"c3","start":2822400000.0})", "", "",
       [](const Model& m) { return clipById(m, "c3").start == 4 * kSecond; }},
      // To another track: last in that list, the others keep their order, the cut is pruned.
      {R"({"op":"clip.move","id":"c2","track":"t4","start":4233600000})", "", "",
       [](const Model& m) {
         return order(m, "t1") == "c1,c3" && order(m, "t4") == "o1,cap,c2" &&
                clipById(m, "c2").start == 6 * kSecond && m.transitions.size == 0;
       }},
      // One flick off the cut is no cut.
      {R"({"op":"batch","ops":[{"op":"clip.move","id":"c3","start":2116800000},
                              {"op":"clip.move","id":"c2","start":705600001}]})",
       "", "", [](const Model& m) { return m.transitions.size == 0; }},
      {R"({"op":"clip.move","id":"c1","start":0})", "", "",
       [](const Model& m) { return order(m, "t1") == "c2,c3,c1" && m.transitions.size == 1; }},
  };
  for (const ClipCase& c : cases) run(c);
}

TEST(ClipOps, Duplicate) {
  const ClipCase cases[] = {
      // Without start: right after the source, with every field and sub-record id copied.
      {R"({"op":"clip.duplicate","id":"c3","new_id":"d"})", "", "",
       [](const Model& m) {
         Clip expected = clipById(m, "c3");
         expected.id = Str("d");
         expected.start = 3 * kSecond;
         return order(m, "t1") == "c1,c2,c3,d" && clipById(m, "d") == expected;
       }},
      {R"({"op":"clip.duplicate","id":"cap","new_id":"d"})", "", "",
       [](const Model& m) {
         const Clip& d = clipById(m, "d");
         return order(m, "t4") == "o1,cap,d" && d.start == 4 * kSecond + kSecond / 2 &&
                d.filters[0].id.view() == "f1" && d.animations[0].id.view() == "a1" &&
                d.text == clipById(m, "cap").text;
       }},
      // A locked source may be copied to an unlocked track.
      {R"({"op":"clip.duplicate","id":"k1","new_id":"d","track":"t1","start":3528000000})", "", "",
       [](const Model& m) {
         return order(m, "t1") == "c1,c2,c3,d" && clipById(m, "d").start == 5 * kSecond;
       }},
  };
  for (const ClipCase& c : cases) run(c);
}

TEST(ClipOps, DeleteAndRippleDelete) {
  // Starts of t1's clips in list order; the other tracks' clips never move.
  auto starts = [](std::string ids, std::vector<Time> times, size_t transitions) {
    return [ids, times, transitions](const Model& m) {
      if (order(m, "t1") != ids || m.transitions.size != transitions) return false;
      const List<Clip>& clips = m.tracks[0].clips;
      for (size_t i = 0; i < clips.size; ++i)
        if (clips[i].start != times[i]) return false;
      return clipById(m, "o1").start == 0 && clipById(m, "k1").start == 0 &&
             clipById(m, "cap").start == 3 * kSecond;
    };
  };
  const ClipCase cases[] = {
      {R"({"op":"clip.delete","id":"c1"})", "", "", starts("c2,c3", {kSecond, 2 * kSecond}, 0)},
      {R"({"op":"clip.delete","id":"c3"})", "", "", starts("c1,c2", {0, kSecond}, 1)},
      {R"({"op":"clip.ripple_delete","id":"c1"})", "", "", starts("c2,c3", {0, kSecond}, 0)},
      {R"({"op":"clip.ripple_delete","id":"c2"})", "", "", starts("c1,c3", {0, kSecond}, 0)},
      {R"({"op":"clip.ripple_delete","id":"c3"})", "", "", starts("c1,c2", {0, kSecond}, 1)},
      // Clips later in time move whatever their place in the list.
      {R"({"op":"batch","ops":[{"op":"clip.move","id":"c1","start":4233600000},
                              {"op":"clip.ripple_delete","id":"c2"}]})",
       "", "", starts("c3,c1", {kSecond, 5 * kSecond}, 0)},
      // A clip's asset stays in the project.
      {R"({"op":"clip.delete","id":"o1"})", "", "",
       [](const Model& m) { return m.assets.size == 3 && order(m, "t4") == "cap"; }},
  };
  for (const ClipCase& c : cases) run(c);
}

// Transitions a clip operation separates are dropped after the edit, never reported; a pair
// separated and rejoined inside one batch keeps its transition.
TEST(ClipOps, TransitionsFollowTheirCut) {
  const ClipCase cases[] = {
      {R"({"op":"clip.split","id":"c1","time":352800000,"new_id":"h"})", "", "",
       [](const Model& m) { return m.transitions.size == 0; }},
      {R"({"op":"clip.split","id":"c2","time":1058400000,"new_id":"h"})", "", "",
       [](const Model& m) { return m.transitions.size == 1; }},
      {R"({"op":"clip.set","id":"c1","source_out":705599999})", "", "",
       [](const Model& m) { return m.transitions.size == 0; }},
      {R"({"op":"batch","ops":[{"op":"clip.move","id":"c2","track":"t4","start":7056000000},
                              {"op":"clip.move","id":"c2","track":"t1","start":705600000}]})",
       "", "", [](const Model& m) { return m.transitions.size == 1 && order(m, "t1") == "c1,c3,c2"; }},
      {R"({"op":"batch","ops":[{"op":"clip.delete","id":"c2"},{"op":"clip.duplicate","id":"c1","new_id":"c2"}]})",
       "", "",
       [](const Model& m) { return m.transitions.size == 1 && clipById(m, "c2").source_out == kSecond; }},
  };
  for (const ClipCase& c : cases) run(c);
}

// Starts computed by an operation that a Time cannot hold refuse the edit instead of wrapping.
// Only a batch whose earlier members left a clip far out of range gets there.
TEST(ClipOps, ComputedStartsOutsideTheTimeRangeAreRefused) {
  const ClipCase cases[] = {
      {R"({"op":"batch","ops":[{"op":"clip.set","id":"c3","start":9223372036854775000},
                              {"op":"clip.duplicate","id":"c3","new_id":"d"}]})",
       "start",
       "The copy's start would lie outside the timeline's range",
       {}},
      // c1 made to last -10 flicks ends before it starts; closing its "gap" moves c3 later.
      {R"({"op":"batch","ops":[{"op":"clip.set","id":"c1","source_in":10,"source_out":0},
                              {"op":"clip.set","id":"c3","start":9223372036854775800},
                              {"op":"clip.ripple_delete","id":"c1"}]})",
       "id",
       "A clip moved to close the gap would lie outside the timeline's range",
       {}},
      // A speed of 0 inside a batch lasts nothing: nothing to split, nothing to close.
      {R"({"op":"batch","ops":[{"op":"clip.set","id":"c1","speed_pct":0},
                              {"op":"clip.split","id":"c1","time":1,"new_id":"h"}]})",
       "time",
       "The split point must be inside the clip",
       {}},
      {R"({"op":"batch","ops":[{"op":"clip.set","id":"c2","speed_pct":0},{"op":"clip.ripple_delete","id":"c2"},
                              {"op":"clip.duplicate","id":"c1","new_id":"d","start":7056000000}]})",
       "", "",
       [](const Model& m) { return order(m, "t1") == "c1,c3,d" && clipById(m, "c3").start == 2 * kSecond; }},
  };
  for (const ClipCase& c : cases) run(c);
}

}  // namespace
}  // namespace zt::project::testing
