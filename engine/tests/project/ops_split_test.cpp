// clip.split through zt_project_apply: source ranges by speed and direction, edges, rounding, copies.
#include <gtest/gtest.h>

#include <string>

#include "clip_fixture.h"

namespace zt::project::testing {
namespace {

// One clip "c" on track "t", given by its JSON members besides its id.
std::string oneClipDoc(const std::string& members) {
  return R"({"schema_version":10,
   "assets":[{"id":"v","kind":"video","width":64,"height":64,"duration":70560000000},
             {"id":"img","kind":"image","width":64,"height":64},
             {"id":"gif","kind":"gif","width":64,"height":64,"duration":705600000}],
   "tracks":[{"id":"t","name":"T","clips":[{"id":"c",)" +
         members + "}]}]}";
}

struct Range {
  Time in = 0;
  Time out = 0;
};

// The clip, the split time, then either the halves' source ranges (the second half starts at
// the split time) or the refusal.
struct SplitCase {
  std::string clip;
  Time time;
  Range first;
  Range second;
  std::string path = "";
  std::string message = "";
};

std::string members(std::string_view asset, Time start, Time in, Time out, int speed, bool reverse) {
  return "\"asset\":\"" + std::string(asset) + "\",\"start\":" + std::to_string(start) +
         ",\"source_in\":" + std::to_string(in) + ",\"source_out\":" + std::to_string(out) +
         ",\"speed_pct\":" + std::to_string(speed) + (reverse ? ",\"reverse\":true" : "");
}

std::string splitAt(Time time) {
  return R"({"op":"clip.split","id":"c","new_id":"n","time":)" + std::to_string(time) + "}";
}

TEST(ClipSplit, SourceRangesBySpeedDirectionAndRounding) {
  const std::string inside = "The split point must be inside the clip";
  const std::string edge = "The split point is too close to the clip's edge";
  const std::string caption = R"("text":{"string":"Hi"},)";
  const SplitCase cases[] = {
      {members("v", S, S, 11 * S, 100, false), 6 * S, {S, 6 * S}, {6 * S, 11 * S}},
      // At 200 % one timeline second covers two source seconds; at 50 % half of one.
      {members("v", 0, 0, 4 * S, 200, false), S, {0, 2 * S}, {2 * S, 4 * S}},
      {members("v", 0, 0, S, 50, false), S, {0, S / 2}, {S / 2, S}},
      // A reversed video shows the end of its range first, so the first half keeps the end.
      {members("v", S, S, 3 * S, 100, true), S + S / 2, {S * 5 / 2, 3 * S}, {S, S * 5 / 2}},
      {members("v", 0, 0, 4 * S, 200, true), S / 2, {3 * S, 4 * S}, {0, 3 * S}},
      // Reversed images and GIFs split forward; a caption names no asset and splits like video.
      {members("img", 0, 0, 2 * S, 100, true), S / 2, {0, S / 2}, {S / 2, 2 * S}},
      {members("gif", 0, 0, 2 * S, 100, true), S / 2, {0, S / 2}, {S / 2, 2 * S}},
      {caption + members("", 0, 0, 2 * S, 100, true), S / 2, {S * 3 / 2, 2 * S}, {0, S * 3 / 2}},
      // The source offset rounds halves away from zero: 1 flick at 150 % is 1.5, so 2.
      {members("img", 0, 0, 300, 150, false), 1, {0, 2}, {2, 300}},
      {members("v", 0, 0, 300, 150, true), 1, {298, 300}, {0, 298}},
      {members("img", 0, 0, 300, 150, false), 199, {0, 299}, {299, 300}},
      // At 25 % one flick is a quarter of a source flick: 0, an empty half.
      {members("img", 0, 0, 100, 25, false), 1, {}, {}, "time", edge},
      {members("v", 0, 0, 100, 25, true), 399, {}, {}, "time", edge},
      // Two flicks round up to one source flick, which lasts 4 flicks again: the halves are not
      // adjusted to meet, and validation refuses their overlap.
      {members("img", 0, 0, 100, 25, false), 2, {}, {}, "tracks.clips", "Clips n and c overlap on track t"},
      {members("v", S, 0, S, 100, false), S, {}, {}, "time", inside},
      {members("v", S, 0, S, 100, false), 2 * S, {}, {}, "time", inside},
      {members("v", S, 0, S, 100, false), 2 * S - 1, {0, S - 1}, {S - 1, S}},
      {members("v", S, 0, S, 100, false), 0, {}, {}, "time", inside},
      {members("v", S, 0, S, 100, false), 3 * S, {}, {}, "time", inside},
  };
  for (const SplitCase& c : cases) {
    EditProject p(oneClipDoc(c.clip));
    std::string edit = splitAt(c.time);
    if (!c.path.empty()) {
      expectRefused(p, edit, c.path, c.message);
      continue;
    }
    expectApplied(p, edit);
    const Model& m = p.model();
    ASSERT_EQ(order(m, "t"), "c,n") << c.clip;
    const Clip& first = clipById(m, "c");
    const Clip& second = clipById(m, "n");
    EXPECT_EQ(first.source_in, c.first.in) << c.clip << " at " << c.time;
    EXPECT_EQ(first.source_out, c.first.out) << c.clip << " at " << c.time;
    EXPECT_EQ(second.source_in, c.second.in) << c.clip << " at " << c.time;
    EXPECT_EQ(second.source_out, c.second.out) << c.clip << " at " << c.time;
    EXPECT_EQ(second.start, c.time) << c.clip;
  }
}

TEST(ClipSplit, ArgumentRefusalsInStepOrder) {
  const std::string clip = members("v", S, 0, S, 100, false);
  struct Case {
    std::string edit;
    std::string path;
    std::string message;
  } cases[] = {
      {R"({"op":"clip.split","id":"x","time":"soon"})", "id", "No clip x"},
      {R"({"op":"clip.split","id":"c","new_id":"n"})", "time", "The edit needs \"time\""},
      {R"({"op":"clip.split","id":"c","new_id":"n","time":"705600000"})", "time",
       "\"time\" must be an integer"},
      {R"({"op":"clip.split","id":"c","new_id":"n","time":1058400000.0})", "time",
       "\"time\" must be an integer"},
      {R"({"op":"clip.split","id":"c","new_id":"n","time":1e3})", "time", "\"time\" must be an integer"},
      {R"({"op":"clip.split","id":"c","new_id":"n","time":99999999999999999999})", "time",
       "\"time\" must be an integer"},
      {R"({"op":"clip.split","id":"c","time":1058400000})", "new_id", "The edit needs \"new_id\""},
      {R"({"op":"clip.split","id":"c","time":1058400000,"new_id":null})", "new_id",
       "\"new_id\" must be a string"},
      // The clip's own id is in use; a used id is reported before a time outside the clip.
      {R"({"op":"clip.split","id":"c","time":1058400000,"new_id":"c"})", "new_id",
       "A clip with id c already exists"},
      {R"({"op":"clip.split","id":"c","time":0,"new_id":"c"})", "new_id", "A clip with id c already exists"},
  };
  EditProject p(oneClipDoc(clip));
  for (const Case& c : cases) expectRefused(p, c.edit, c.path, c.message);
  EditProject locked(R"({"schema_version":10,"tracks":[{"id":"t","name":"Held","locked":true,"clips":[
      {"id":"c","text":{"string":"Hi"},"source_out":705600000}]}]})");
  expectRefused(locked, R"({"op":"clip.split","id":"c","time":1,"new_id":"n"})", "track", "Held is locked");
}

// The second half copies every field of the clip but its id, start, source range and
// animations; the enter animations stay with the first half and the exit ones go to the second.
TEST(ClipSplit, HalvesShareFieldsAndDivideAnimationsByPhase) {
  const std::string rich = members("v", S, 0, 4 * S, 100, false) + R"(,
    "fade_in":100,"fade_out":200,"opacity_pct":70,"blend":"screen","fit":"fill","animate":false,
    "crop":{"x":0.1,"w":0.9},"transform":{"scale":2},"freeze":5,"mask":{"kind":"rect"},
    "keyframes":[{"property":"x","t":2116800000,"value":1}],
    "filters":[{"id":"f","kind":"sepia","amount":0.5}],
    "animations":[{"id":"in","kind":"fade","phase":"enter"},{"id":"loop","kind":"glow","phase":"loop"},
                  {"id":"out","kind":"spin","phase":"exit"},{"id":"in2","kind":"pop"}])";
  // The original lives in its own project: the edit releases the strings of the one it changes.
  EditProject before(oneClipDoc(rich));
  const Clip& original = clipById(before.model(), "c");
  EditProject p(oneClipDoc(rich));
  expectApplied(p, splitAt(2 * S));
  const Clip& first = clipById(p.model(), "c");
  const Clip& second = clipById(p.model(), "n");

  auto ids = [](const Clip& clip) {
    std::string out;
    for (const Animation& a : clip.animations) out += std::string(a.id.view()) + " ";
    return out;
  };
  EXPECT_EQ(ids(first), "in loop in2 ");
  EXPECT_EQ(ids(second), "loop out ");

  Clip expectFirst = original;
  expectFirst.source_out = S;
  expectFirst.animations = first.animations;
  EXPECT_EQ(first, expectFirst);
  Clip expectSecond = original;
  expectSecond.id = Str("n");
  expectSecond.start = 2 * S;
  expectSecond.source_in = S;
  expectSecond.animations = second.animations;
  // Keyframe times are not shifted: they still count from each half's own start.
  EXPECT_EQ(second, expectSecond);
}

}  // namespace
}  // namespace zt::project::testing
