// Tests of EngineProject's reads: growing layer and light lists, clip values, output frames, snapshots.
#include <gtest/gtest.h>

#include "Engine/EngineProject.h"
#include "ProjectDocuments.h"

namespace zoetra {
namespace {

using testing::bytes;
using testing::layeredDocument;

// Comparing the list size with the track count catches both a list cut off at the first capacity
// and one padded up to it; 0 tracks covers the empty list.
TEST(EngineProjectEvaluationTest, LayerListGrowsPastTheFirstSixteen) {
  // 16 is the first capacity asked for; 17 and 20 need the second call.
  for (int tracks : {0, 3, 16, 17, 20}) {
    const EngineProject project(bytes(layeredDocument(tracks)));
    const std::vector<ZtLayer> layers = project.evaluate(0);
    ASSERT_EQ(layers.size(), static_cast<size_t>(tracks));
    for (int t = 0; t < tracks; ++t) {
      EXPECT_EQ(layers[t].track_index, static_cast<uint32_t>(t));
      EXPECT_EQ(layers[t].kind, static_cast<uint32_t>(ZT_LAYER_ADJUSTMENT));
    }
    // The clip's range leaves out its end, so the instant at exactly one second already has no
    // layer.
    EXPECT_TRUE(project.evaluate(Flicks::perSecond).empty()) << "clips end at 1 s";
  }
}

TEST(EngineProjectEvaluationTest, LightListGrowsPastTheFirstEight) {
  for (int lights : {0, 2, 8, 9, 12}) {
    const EngineProject project(bytes(layeredDocument(1, lights)));
    // The arguments pick track 0, clip 0 and a time a quarter of the way into the clip, where the
    // looping animations are active.
    const std::vector<ZtLight> active = project.lights(0, 0, Flicks::perSecond / 4);
    ASSERT_EQ(active.size(), static_cast<size_t>(lights));
    for (int l = 0; l < lights; ++l) {
      EXPECT_EQ(active[l].index, static_cast<uint32_t>(l));
      EXPECT_FLOAT_EQ(active[l].strength, 0.5f);
    }
    EXPECT_TRUE(project.lights(0, 1, 0).empty()) << "no such clip";
  }
}

TEST(EngineProjectEvaluationTest, ClipValuesOfKnownAndUnknownClips) {
  nlohmann::json document = layeredDocument(1);
  document["tracks"][0]["clips"][0]["opacity_pct"] = 70;
  // Each keyframe is a list of name and value pairs, which nlohmann turns into an object; the
  // outer list holds objects instead of pairs and so becomes an array.
  document["tracks"][0]["clips"][0]["keyframes"] = {
      {{"property", "x"}, {"t", 0}, {"value", 0.0}, {"interp", "linear"}},
      {{"property", "x"}, {"t", Flicks::perSecond / 2}, {"value", 1.0}, {"interp", "linear"}}};
  const EngineProject project(bytes(document));
  using Property = ProjectSnapshot::KeyProperty;
  // Opacity comes back in percent, as it was written.
  EXPECT_EQ(project.clipValue("c0", Property::opacity, 0), 70.0);
  // The document sets no scale, so this is the engine's default.
  EXPECT_EQ(project.clipValue("c0", Property::scale, 0), 1.0);
  // A quarter second is half way between the keys at 0 and 1/2 s, so the linear step from 0 to 1
  // gives 0.5.
  EXPECT_EQ(project.clipValue("c0", Property::x, Flicks::perSecond / 4), 0.5);
  // An unknown id gives no value at all, which a caller can tell apart from a property left at its
  // default.
  EXPECT_EQ(project.clipValue("nope", Property::opacity, 0), std::nullopt);
  EXPECT_EQ(project.clipValue("", Property::opacity, 0), std::nullopt);
}

TEST(EngineProjectEvaluationTest, OutputFramesOfAnEmptyRangeAreOneFrame) {
  const EngineProject project(480, 270);
  const std::vector<ZtOutputFrame> frames = project.outputFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].time, 0);
  EXPECT_EQ(project.staleFrameEdits(), 0);

  nlohmann::json document = layeredDocument(1);
  // One second at 10 fps gives frames at 0, 0.1 and so on up to 0.9 s; the end of the range is not
  // a frame.
  document["output"] = {{"range_end", Flicks::perSecond}, {"fps_num", 10}};
  // An edit of a frame at 1/20 s, which no 10 fps frame hits.
  document["frame_overrides"] = {{{"time", Flicks::perSecond / 20}, {"drop", true}}};
  const EngineProject ranged(bytes(document));
  EXPECT_EQ(ranged.outputFrames().size(), 10u);
  // The edit at 0.05 s falls between the frames at 0 and 0.1 s. It is counted as stale and its
  // drop flag removes nothing, which is why all ten frames remain above.
  EXPECT_EQ(ranged.staleFrameEdits(), 1);
}

TEST(EngineProjectEvaluationTest, SnapshotDecodesTheSavedProject) {
  nlohmann::json document = layeredDocument(2);
  document["canvas"] = {{"width", 320}, {"matte", "#10203040"}};
  const EngineProject project(bytes(document));
  const ProjectSnapshot snapshot = project.snapshot();
  EXPECT_EQ(snapshot.canvas.width, 320);
  EXPECT_EQ(snapshot.canvas.matte, "#10203040");
  ASSERT_EQ(snapshot.tracks.size(), 2u);
  EXPECT_EQ(snapshot.tracks[1].clips.at(0).id, "c1");
  // Both clips cover the same first second on different tracks, so their lengths do not add up.
  EXPECT_EQ(snapshot.duration(), Flicks::perSecond);
}

}  // namespace
}  // namespace zoetra
