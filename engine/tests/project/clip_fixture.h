// A project of clips on unlocked and locked tracks for the clip operation tests, and lookups.
#pragma once

#include <string>
#include <string_view>

#include "edit_fixture.h"
#include "project/model.h"
#include "project_fixture.h"

namespace zt::project::testing {

// Short for a second in the tables of times.
inline constexpr Time S = kSecond;

// t1 "Main": three back-to-back one-second clips of video v with a transition at the first cut.
// t2 "Locked" (locked) with k1; t3 (locked, no name, empty). t4 "Top": o1, an image clip over the
// first three seconds, and cap, a 1.5-second caption at 3 s with a mask, a freeze time, a filter
// and an animation.
inline constexpr std::string_view kClipDoc = R"({"schema_version":10,
 "assets":[{"id":"v","kind":"video","width":640,"height":360,"duration":7056000000},
           {"id":"img","kind":"image","width":64,"height":64},
           {"id":"gif","kind":"gif","width":64,"height":64,"duration":705600000}],
 "tracks":[
  {"id":"t1","name":"Main","clips":[
   {"id":"c1","asset":"v","source_out":705600000},
   {"id":"c2","asset":"v","start":705600000,"source_in":705600000,"source_out":1411200000},
   {"id":"c3","asset":"v","start":1411200000,"source_in":1411200000,"source_out":2116800000}]},
  {"id":"t2","name":"Locked","locked":true,"clips":[{"id":"k1","asset":"v","source_out":705600000}]},
  {"id":"t3","name":"","locked":true,"clips":[]},
  {"id":"t4","name":"Top","clips":[
   {"id":"o1","asset":"img","source_out":2116800000},
   {"id":"cap","start":2116800000,"source_out":1058400000,"text":{"string":"Hi"},"mask":{},"freeze":0,
    "filters":[{"id":"f1","kind":"blur"}],"animations":[{"id":"a1","kind":"fade"}]}]}],
 "transitions":[{"id":"x1","track":"t1","left":"c1","right":"c2","duration":35280000}]})";

// The clip with that id; fails the test (and returns a default clip) when there is none.
inline const Clip& clipById(const Model& m, std::string_view id) {
  static const Clip kNone;
  std::optional<ClipPos> pos = Model::findClip(m.tracks, id);
  EXPECT_TRUE(pos.has_value()) << "no clip " << id;
  return pos ? m.tracks[pos->track].clips[pos->clip] : kNone;
}

// The ids of a track's clips in list order, joined by commas.
inline std::string order(const Model& m, std::string_view trackId) {
  std::optional<size_t> track = Model::findTrack(m.tracks, trackId);
  if (!track) return "no track";
  std::string ids;
  for (const Clip& clip : m.tracks[*track].clips)
    ids += (ids.empty() ? "" : ",") + std::string(clip.id.view());
  return ids;
}

}  // namespace zt::project::testing
