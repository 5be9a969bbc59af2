// Field merges of canvas.set, output.set, asset.set and track.set: value forms, refusals, order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "edit_fixture.h"

namespace zt::project::testing {
namespace {

// Either the edit is refused with path and message, or it applies and check holds afterwards.
struct MergeCase {
  std::string edit;
  // An empty path marks a case that must apply, and message is then ignored. A refused case needs
  // both, and its check stays empty because it is not called.
  std::string path;
  std::string message;
  // A case with an empty path must supply this; calling an empty std::function throws.
  std::function<bool(const Model&)> check;
};

// Builds a fresh project for each case, so one edit cannot affect the next and the order of the
// rows does not matter.
void run(const MergeCase& c) {
  EditProject p;
  if (!c.path.empty()) {
    expectRefused(p, c.edit, c.path, c.message);
    return;
  }
  expectApplied(p, c.edit);
  EXPECT_TRUE(c.check(p.model())) << c.edit;
}

// The comma is already in the prefix, so members must hold at least one member or the edit is not
// valid JSON.
std::string canvas(const std::string& members) { return R"({"op":"canvas.set",)" + members + "}"; }
std::string output(const std::string& members) { return R"({"op":"output.set",)" + members + "}"; }

// A refusal can come from two steps. A value that does not fit the field's type is reported at the
// record, with the field named in the message. A value that fits but breaks a rule is reported by
// validation: colors 70000 exceeds 16 bits and has the wrong type, while 300 fits and fails the 2
// to 256 range.
TEST(EditMerge, CanvasAndOutputValueForms) {
  // The inner lambdas take their value by copy, since they are called after the outer call has
  // returned.
  auto width = [](uint32_t w) { return [w](const Model& m) { return m.canvas.width == w; }; };
  auto dither = [](Dither d) { return [d](const Model& m) { return m.output.dither == d; }; };
  const std::string wrongWidth = "canvas.width has the wrong type";
  // Integer fields accept 640.0 and "6.4e2", but an enumeration takes a name, an integer or a
  // quoted integer, so 3.0 is refused for dither. Names must match in case as well. The matte list
  // holds the bytes of "#000000": 35 is the hash sign and 48 the digit 0. A key the record lacks,
  // such as colors on the canvas, is skipped without looking at its value.
  const MergeCase cases[] = {
      {canvas(R"("width":"640")"), "", "", width(640)},
      {canvas(R"("width":640.0)"), "", "", width(640)},
      {canvas(R"("width":6.4e2)"), "", "", width(640)},
      {canvas(R"("width":"6.4e2")"), "", "", width(640)},
      {canvas(R"("width":-1)"), "canvas", wrongWidth, {}},
      {canvas(R"("width":4294967296)"), "canvas", wrongWidth, {}},
      {canvas(R"("width":1e400)"), "canvas", wrongWidth, {}},
      {canvas(R"("width":640.5)"), "canvas", wrongWidth, {}},
      {canvas(R"("width":"wide")"), "canvas", wrongWidth, {}},
      {canvas(R"("width":null)"), "canvas", wrongWidth, {}},
      {canvas(R"("width":true)"), "canvas", wrongWidth, {}},
      {canvas(R"("width":[640])"), "canvas", wrongWidth, {}},
      {canvas(R"("width":{})"), "canvas", wrongWidth, {}},
      // Right type, wrong sense: the merge stores it and validation refuses the edit.
      {canvas(R"("width":5000)"),
       "canvas",
       "Canvas must be between 16 and 4096 pixels on each side (got 5000\u00d7270)",
       {}},
      {canvas(R"("background":null)"), "canvas", "canvas.background has the wrong type", {}},
      {canvas(R"("background":"black")"), "canvas.background", "Background must be #RRGGBBAA", {}},
      {canvas(R"("matte":[35,48,48,48,48,48,48])"), "", "",
       [](const Model& m) { return m.canvas.matte.view() == "#000000"; }},
      {canvas(R"("colors":"many","width":500)"), "", "", width(500)},
      {output(R"("colors":70000)"), "output", "output.colors has the wrong type", {}},
      {output(R"("colors":300)"), "output.colors", "Color count must be between 2 and 256", {}},
      {output(R"("dither":"floyd_steinberg")"), "", "", dither(Dither::FloydSteinberg)},
      {output(R"("dither":3)"), "", "", dither(Dither::FloydSteinberg)},
      {output(R"("dither":"3")"), "", "", dither(Dither::FloydSteinberg)},
      {output(R"("dither":3.0)"), "output", "output.dither has the wrong type", {}},
      {output(R"("dither":"Floyd_Steinberg")"), "output", "output.dither has the wrong type", {}},
      {output(R"("dither":6)"), "output", "output.dither has the wrong type", {}},
      {output(R"("dither":-1)"), "output", "output.dither has the wrong type", {}},
      {output(R"("range_start":null)"), "output", "output.range_start has the wrong type", {}},
      {output(R"("range_end":"9007199254740993")"), "", "",
       [](const Model& m) { return m.output.range_end == 9007199254740993; }},
      {output(R"("enhanced":1)"), "output", "output.enhanced has the wrong type", {}},
      {output(R"("optimize":"false")"), "output", "output.optimize has the wrong type", {}},
      {output(R"("optimize":false)"), "", "", [](const Model& m) { return !m.output.optimize; }},
      {output(R"("dither_strength":256)"), "output", "output.dither_strength has the wrong type", {}},
      {output(R"("loop_count":65535,"loop_type":"bounce")"), "", "",
       [](const Model& m) { return m.output.loop_count == 65535 && m.output.loop_type == LoopType::Bounce; }},
      // The first failing key in field order decides, whatever the order in the edit.
      {output(R"("fps_den":"x","fps_num":"y")"), "output", "output.fps_num has the wrong type", {}},
      {output(R"("quantizer":"octree","colors":-5)"), "output", "output.colors has the wrong type", {}},
  };
  for (const MergeCase& c : cases) run(c);
}

TEST(EditMerge, AssetAndTrack) {
  // The explicit reference return types matter: a lambda with a deduced type would return a copy
  // of the whole record.
  auto asset = [](const Model& m) -> const Asset& { return m.assets[0]; };
  auto track = [](const Model& m, std::string_view id) -> const Track& {
    // The lookup result is dereferenced without a check, so the id must exist in the fixture.
    return m.tracks[*Model::findTrack(m.tracks, id)];
  };
  // track.set checks clips but does not store them. A well-formed list is accepted and the track
  // keeps its two clips, c1 first, while a list with a clip that lacks source_out or has an
  // unknown member refuses the whole edit. In the first row the height stays 360 because the edit
  // names just the width, and the bytes 78, 195, 164 spell an N and an a with two dots. With both
  // hidden and locked wrong, hidden is reported.
  const MergeCase cases[] = {
      {R"({"op":"asset.set","id":"a1","kind":"image","width":"800","name":[78,195,164]})", "", "",
       [&](const Model& m) {
         return asset(m).kind == AssetKind::Image && asset(m).width == 800 && asset(m).height == 360 &&
                asset(m).name.view() == "N\xC3\xA4";
       }},
      {R"({"op":"asset.set","id":"a1","duration":1.5})", "asset", "asset.duration has the wrong type", {}},
      {R"({"op":"asset.set","id":"a1","has_alpha":null})", "asset", "asset.has_alpha has the wrong type", {}},
      {R"({"op":"track.set","id":"t2","locked":false,"name":"Unlocked"})", "", "",
       [&](const Model& m) { return !track(m, "t2").locked && track(m, "t2").name.view() == "Unlocked"; }},
      {R"({"op":"track.set","id":"t1","hidden":true,"clips":[]})", "", "",
       [&](const Model& m) { return track(m, "t1").hidden && track(m, "t1").clips.size == 2; }},
      {R"({"op":"track.set","id":"t1","clips":[{"id":"new","source_out":5}]})", "", "",
       [&](const Model& m) {
         return track(m, "t1").clips.size == 2 && track(m, "t1").clips[0].id.view() == "c1";
       }},
      {R"({"op":"track.set","id":"t1","clips":5})", "track", "track.clips has the wrong type", {}},
      {R"({"op":"track.set","id":"t1","clips":[{"id":"c9"}]})",
       "track",
       "track.clips has the wrong type",
       {}},
      {R"({"op":"track.set","id":"t1","clips":[{"id":"c9","source_out":1,"opacity":5}]})",
       "track",
       "track.clips has the wrong type",
       {}},
      {R"({"op":"track.set","id":"t1","hidden":"yes","locked":3})",
       "track",
       "track.hidden has the wrong type",
       {}},
      {R"({"op":"track.set","id":"t1","name":null})", "track", "track.name has the wrong type", {}},
  };
  for (const MergeCase& c : cases) run(c);
}

// An asset.set naming only its asset, or a merge whose keys the record does not have, changes
// nothing but the revision.
TEST(EditMerge, NoListedKeyChangesNothing) {
  // The text saved before the edits is the reference, so a change to any saved field would show,
  // not just to the ones named in the edits.
  EditProject p;
  std::string before = p.save();
  expectApplied(p, R"({"op":"asset.set","id":"a1"})");
  // Keys match exactly: neither a capital letter nor a trailing underscore finds a field, so the
  // badly typed values behind them cause no refusal.
  expectApplied(p, R"({"op":"track.set","id":"t1","Locked":"not a key","clips_":1})");
  expectApplied(p, R"({"op":"output.set","width":7,"fps":"x"})");
  EXPECT_EQ(p.save(), before);
  // Three edits were applied, and each counts although nothing changed. The equal texts above also
  // show that the revision is not part of the saved file.
  EXPECT_EQ(p.revision(), 4u);
}

}  // namespace
}  // namespace zt::project::testing
